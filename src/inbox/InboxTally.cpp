// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxTally.h"

#include <algorithm>
#include <cmath>

namespace quor::inbox {

// A total of zero or less counts as 1, so `due` has a divisor above zero.
InboxTally::InboxTally(std::int64_t total, std::function<void(double)> report)
    : m_total(std::max<std::int64_t>(total, 1)), m_report(std::move(report))
{
}

// Calling it again for the same index replaces the weight and puts the fraction back to 0; `due`
// then stays silent until the overall value passes the last report again.
void InboxTally::span(std::int64_t index, std::int64_t sourceBytes)
{
    const std::lock_guard guard(m_lock);
    m_spans[index] = sourceBytes;
    m_sent[index] = 0;
}

void InboxTally::update(std::int64_t index, double fraction)
{
    std::optional<double> report;
    {
        const std::lock_guard guard(m_lock);
        // NaN needs its own case, since `std::clamp` would pass it through and spoil the sum in
        // `due`.
        m_sent[index] = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
        report = due();
    }
    if (report && m_report)
        m_report(*report);
}

void InboxTally::finish(std::int64_t index)
{
    std::optional<double> report;
    {
        const std::lock_guard guard(m_lock);
        // A second `finish` for an index finds no span and adds nothing.
        if (const auto found = m_spans.find(index); found != m_spans.end()) {
            m_finished += found->second;
            m_spans.erase(found);
        }
        m_sent.erase(index);
        report = due();
    }
    if (report && m_report)
        m_report(*report);
}

// With a total of 1000, 400 bytes finished and a 400-byte part half sent, the result is (400 +
// 200) / 1000 = 0.6.
std::optional<double> InboxTally::due()
{
    double moving = static_cast<double>(m_finished);
    for (const auto& [index, fraction] : m_sent) {
        const auto found = m_spans.find(index);
        moving += fraction * static_cast<double>(found == m_spans.end() ? 0 : found->second);
    }
    const double overall = std::min(ceiling, moving / static_cast<double>(m_total));
    if (m_reported + 0.005 > overall)
        return std::nullopt;
    m_reported = overall;
    return overall;
}

} // namespace quor::inbox
