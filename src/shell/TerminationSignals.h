// SPDX-License-Identifier: LicenseRef-Quor
// Turns SIGTERM and SIGINT into an orderly quit of the event loop.
#pragma once

class QCoreApplication;

namespace quor::shell {

/// After this call SIGTERM and SIGINT (a session logout, Ctrl+C in a terminal) make
/// the application leave its event loop as if the user had quit, so that the quit
/// path runs instead of the process dying mid-write. Call once, on the main thread.
void quitOnTerminationSignals(QCoreApplication& application);

/// True while the quit a termination signal asked for runs (the windows' close
/// requests, the quit questions): nobody may be at the screen to answer.
bool terminationSignalled();

} // namespace quor::shell
