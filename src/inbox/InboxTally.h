// SPDX-License-Identifier: LicenseRef-Quor
// The progress of one shipment, counted in bytes of the source files.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace quor::inbox {

/// Shared by the part uploads of one run; every method may be called from any
/// thread. A part's weight is the source bytes it carries (`span`), its progress
/// the fraction of its sealed bytes sent. `report` gets the overall fraction,
/// called outside the lock, only when it grew by at least 0.005 since the last
/// report and never above 0.99: the shipment shows done only when the run ends.
class InboxTally {
public:
    /// The most a run reports before it has ended.
    static constexpr double ceiling = 0.99;

    InboxTally(std::int64_t total, std::function<void(double)> report);

    void span(std::int64_t index, std::int64_t sourceBytes);
    void update(std::int64_t index, double fraction);
    void finish(std::int64_t index);

private:
    /// The fraction to report now, if any; called under the lock.
    std::optional<double> due();

    std::mutex m_lock;
    std::int64_t m_total;
    std::function<void(double)> m_report;
    std::map<std::int64_t, std::int64_t> m_spans;
    std::map<std::int64_t, double> m_sent;
    std::int64_t m_finished = 0;
    double m_reported = 0;
};

} // namespace quor::inbox
