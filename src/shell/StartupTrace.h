// SPDX-License-Identifier: LicenseRef-Quor
// Time marks of the program's start, written to standard error when
// QUOR_STARTUP_TRACE is set, so a slow start can be taken apart step by step.
#pragma once

namespace quor::shell {

/// Writes "startup <monotonic ms> <thread CPU ms> <page faults> <label>" to standard
/// error when the QUOR_STARTUP_TRACE environment variable is set; does nothing
/// otherwise. The first clock is CLOCK_MONOTONIC, so marks compare with a launcher's own
/// clock; the second is the calling thread's CPU time, which a busy machine disturbs
/// less; the count is the process's minor page faults so far (each first touch of a
/// page, expensive in a virtual machine).
void markStartup(const char* label);

} // namespace quor::shell
