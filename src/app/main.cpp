// SPDX-License-Identifier: LicenseRef-Quor
// Program entry: starts the application shell.
#include "shell/ShellApplication.h"

int main(int argc, char* argv[])
{
    return quor::shell::runApplication(argc, argv);
}
