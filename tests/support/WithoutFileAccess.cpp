// SPDX-License-Identifier: LicenseRef-Quor
#include "support/WithoutFileAccess.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>

namespace quor::test {

namespace {

// Runs a check in a forked child that has given up its file-access capabilities, while the parent
// keeps its own. The check's text comes back through a pipe, and the exit status tells the parent
// how to read it: 97 means the check never ran, 1 that the text was not fully sent, 0 that it is
// complete.
constexpr int kCannotDrop = 97;

// Clears the file-access capabilities from the effective, permitted and
// inheritable sets, so they cannot be taken back either.
bool dropFileAccessCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface splits each set into two 32-bit words, so the kernel fills two
    // structs.
    std::array<__user_cap_data_struct, 2> data{};
    if (::syscall(SYS_capget, &header, data.data()) != 0)
        return false;
    const std::uint32_t mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    data[0].effective &= ~mask;
    data[0].permitted &= ~mask;
    data[0].inheritable &= ~mask;
    return ::syscall(SYS_capset, &header, data.data()) == 0;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        // A pipe may take only part of the text, so the next write resumes where this one stopped.
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

} // namespace

std::optional<std::string> runWithoutFileAccess(const std::function<std::string()>& check)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        if (!dropFileAccessCapabilities())
            ::_exit(kCannotDrop);
        const bool sent = writeAll(channel[1], check());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string failures;
    char buffer[4096];
    // The pipe is drained before waiting: a child with more text than the pipe holds would block
    // in write, and waitpid would never return.
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        failures.append(buffer, static_cast<std::size_t>(count));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return "the check ended abnormally";
    if (WEXITSTATUS(status) == kCannotDrop)
        return std::nullopt;
    if (WEXITSTATUS(status) != 0)
        return "the check's result could not be passed back";
    return failures;
}

} // namespace quor::test
