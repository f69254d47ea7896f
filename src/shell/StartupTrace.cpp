// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/StartupTrace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace quor::shell {

void markStartup(const char* label)
{
    static const bool enabled = std::getenv("QUOR_STARTUP_TRACE") != nullptr;
    if (!enabled)
        return;
    const auto milliseconds = [](clockid_t clock) {
        timespec now{};
        clock_gettime(clock, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
    };
    std::fprintf(stderr, "startup %.3f %.3f %s\n", milliseconds(CLOCK_MONOTONIC), milliseconds(CLOCK_THREAD_CPUTIME_ID),
                 label);
}

} // namespace quor::shell
