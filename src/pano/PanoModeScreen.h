// SPDX-License-Identifier: LicenseRef-Quor
// The pano mode screen as the main window builds it.
#pragma once

#include "shell/ModeScreens.h"

class QWidget;

namespace quor::pano {

/// The pano view of the context's series over the app's library store, annotation store
/// and the mode's undo history; reloads canals and implants whenever the mode is shown again.
QWidget* makePanoModeScreen(const shell::ModeScreenContext& context);

} // namespace quor::pano
