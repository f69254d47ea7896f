// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/StartupTrace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <sys/resource.h>

namespace quor::shell {

void markStartup(const char* label)
{
    // The environment is read once, at the first mark; setting or removing the variable later in
    // the run changes nothing.
    static const bool enabled = std::getenv("QUOR_STARTUP_TRACE") != nullptr;
    if (!enabled)
        return;
    // Joins seconds and nanoseconds into milliseconds: 2 s and 500000000 ns give 2500.0.
    const auto milliseconds = [](clockid_t clock) {
        timespec now{};
        clock_gettime(clock, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
    };
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "startup %.3f %.3f %ld %s\n", milliseconds(CLOCK_MONOTONIC),
                 milliseconds(CLOCK_THREAD_CPUTIME_ID), usage.ru_minflt, label);
}

} // namespace quor::shell
