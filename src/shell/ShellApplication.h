// SPDX-License-Identifier: LicenseRef-Quor
// The application object: start-up, the one main window and the run.
#pragma once

namespace quor::shell {

/// Runs the program: hands the file arguments to an already running copy (and
/// ends) or else prepares the defaults and the Russian interface, makes the
/// app-wide library store, shows the main window with the screens registered in
/// `ModeScreens::shared()`, opens the arguments and runs the event loop.
/// Returns the process's exit code.
int runApplication(int argc, char** argv);

} // namespace quor::shell
