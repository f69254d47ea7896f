// SPDX-License-Identifier: LicenseRef-Quor
// The scan viewer mode's screen as the main window builds it.
#pragma once

#include "shell/ModeScreens.h"

namespace quor::scanviewer {

/// A new scan viewer over the app's CT store and the shared scan library; built on each
/// entry into the mode and dropped on leaving it.
QWidget* makeScanViewerModeScreen(const shell::ModeScreenContext& context);

} // namespace quor::scanviewer
