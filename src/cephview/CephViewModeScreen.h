// SPDX-License-Identifier: LicenseRef-Quor
// The ceph mode's screen as the main window builds it.
#pragma once

#include "shell/ModeScreens.h"

class QWidget;

namespace quor::cephview {

/// The ceph screen for the context's series (or the study-less screen without one),
/// over the app's store, the ceph stores and the mode's undo history. It appears
/// and disappears with its kept-alive host.
QWidget* makeCephModeScreen(const shell::ModeScreenContext& context);

} // namespace quor::cephview
