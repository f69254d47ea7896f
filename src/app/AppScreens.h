// SPDX-License-Identifier: LicenseRef-Quor
// The program's screen table: which module draws each mode, the start screen, sidebar and tabs.
#pragma once

namespace quor::shell {
class ModeScreens;
}

namespace quor::app {

/// Fills `screens` with the program's screens: the dental ("MPR"), pano, anatomy,
/// comparison and X-ray mode screens, the dental pane grid, the start screen, the library sidebar and the
/// study tab bar, and the quit question about this run's annotation changes. Call
/// before the main window is built; `screens` must outlive it.
void registerScreens(shell::ModeScreens& screens);

} // namespace quor::app
