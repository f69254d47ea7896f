// SPDX-License-Identifier: LicenseRef-Quor
// A full disk for the test process: no file may grow past a size while it holds.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace quor::test {

/// While alive, no file of this process may grow past `bytes`: a write beyond fails as on
/// a full disk, whoever runs the test (a full disk stops root as well, unlike a folder
/// without write permission).
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool isSet() const { return m_set; }

private:
    rlimit m_before{};
    void (*m_signal)(int) = SIG_DFL;
    bool m_set = false;
};

} // namespace quor::test
