// SPDX-License-Identifier: LicenseRef-Quor
// A second running copy of a piece of work, for tests of two writers on one file.
#pragma once

#include <functional>
#include <sys/types.h>

namespace quor::test {

/// Runs `work` in a forked child process (another running copy of the program, as far
/// as files and their locks go) while the caller does its own work. The child starts
/// its work only when `release` is called, so both begin together. The child must not
/// use GoogleTest macros; it ends with status 0 when `work` returns.
class ConcurrentChild {
public:
    explicit ConcurrentChild(const std::function<void()>& work);
    ~ConcurrentChild();
    ConcurrentChild(const ConcurrentChild&) = delete;
    ConcurrentChild& operator=(const ConcurrentChild&) = delete;

    /// Lets the child begin.
    void release();
    /// Waits for the child; true when it ended with status 0.
    bool finish();

private:
    pid_t m_pid = -1;
    int m_go = -1; ///< the write end of the pipe the child waits on
};

} // namespace quor::test
