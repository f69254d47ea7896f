// SPDX-License-Identifier: LicenseRef-Quor
// Program entry: fills the shell's screen table and starts the shell.
#include "app/AppScreens.h"
#include "shell/ModeScreens.h"
#include "shell/ShellApplication.h"
#include "shell/StartupTrace.h"

int main(int argc, char* argv[])
{
    quor::shell::markStartup("main");
    quor::app::registerScreens(quor::shell::ModeScreens::shared());
    return quor::shell::runApplication(argc, argv);
}
