// SPDX-License-Identifier: LicenseRef-Quor
#include "library/CommandRunner.h"

#include <QtCore/QProcess>
#include <QtCore/QStringList>

namespace quor::library {

// Starts a program through QProcess, waits for it and reports how far it got, with captured output
// only if it ended in time. Standard input is the null device, so a program that reads it meets
// end of file instead of waiting.
CommandResult runCommand(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout)
{
    QStringList list;
    for (const std::string& argument : arguments)
        list.append(QString::fromStdString(argument));
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(list);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    CommandResult result;
    if (!process.waitForStarted(static_cast<int>(timeout.count())))
        return result;
    result.started = true;
    // The limit applies to starting and to finishing separately. After a kill, a further second is
    // allowed for the process to end, and the result keeps exitCode -1 and empty output.
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput().toStdString();
    result.standardError = process.readAllStandardError().toStdString();
    return result;
}

} // namespace quor::library
