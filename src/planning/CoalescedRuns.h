// SPDX-License-Identifier: LicenseRef-Quor
// At most one background run at a time, with one follow-up for any requests made meanwhile.
#pragma once

namespace quor::planning {

/// The two-flag scheduler of the implant checks. Touched on one thread only (the
/// main thread): requests come from edits, `finishRun` after a run's results were
/// applied. Plain value.
struct CoalescedRuns {
    bool running = false;
    bool pending = false;

    /// Whether the caller must start a run now (false while one runs: it is then
    /// remembered and run once afterwards).
    bool requestRun()
    {
        const bool wasRunning = running;
        running = true;
        pending = pending || wasRunning;
        return !wasRunning;
    }

    /// Whether the caller must start one more run now, with the current markup.
    bool finishRun()
    {
        const bool again = pending;
        running = running && again;
        pending = false;
        return again;
    }

    bool operator==(const CoalescedRuns&) const = default;
};

} // namespace quor::planning
