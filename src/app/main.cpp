// SPDX-License-Identifier: LicenseRef-Quor
// Program entry: fills the shell's screen table and starts the shell.
#include "app/AppScreens.h"
#include "core/FreeHeap.h"
#include "shell/ModeScreens.h"
#include "shell/ShellApplication.h"
#include "shell/StartupTrace.h"

#ifdef __SANITIZE_ADDRESS__
/// Blocks the sanitizer build's leak check lets pass, lost inside a library: Qt talks to the
/// session bus, and libdbus leaves a block of its own unfreed at exit (Qt never shuts it down),
/// so every run would end with exit code 1. Any leak allocated outside it still fails the run.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
#endif

int main(int argc, char* argv[])
{
    quor::shell::markStartup("main");
    // Before any thread starts: an open's freed buffers then go back instead of staying resident.
    quor::core::limitKeptFreeHeap();
    quor::app::registerScreens(quor::shell::ModeScreens::shared());
    return quor::shell::runApplication(argc, argv);
}
