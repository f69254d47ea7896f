// SPDX-License-Identifier: LicenseRef-Quor
// Runs an external program with an argument list (never through a shell).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quor::library {

/// What one run of an external program gave.
struct CommandResult {
    bool started = false;  ///< false when the program could not be started (not installed, no permission)
    bool finished = false; ///< false when it was killed after the time limit or crashed
    int exitCode = -1;
    std::string standardOutput;
    std::string standardError;

    bool succeeded() const { return started && finished && exitCode == 0; }
};

/// Runs `program` with `arguments` as separate argv entries and waits for it.
/// Tests replace it with a fake.
using CommandRunner =
    std::function<CommandResult(const std::string& program, const std::vector<std::string>& arguments)>;

/// The real runner over QProcess: no shell, the program looked up in PATH, killed
/// after `timeout`. Usable from any thread (the process lives in the calling thread).
CommandResult runCommand(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace quor::library
