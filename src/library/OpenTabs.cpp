// SPDX-License-Identifier: LicenseRef-Quor
#include "library/OpenTabs.h"

#include <algorithm>

namespace quor::library {

// Keeps tab order in one vector, oldest at the front; open and close only report evictions and the
// next selection, which the caller must act on.
bool OpenTabs::contains(const std::string& seriesID) const
{
    return std::ranges::find(m_ids, seriesID) != m_ids.end();
}

std::vector<std::string> OpenTabs::open(const std::string& seriesID)
{
    std::erase(m_ids, seriesID);
    m_ids.push_back(seriesID);
    std::vector<std::string> evicted;
    // With limit 5 and a to e open, opening f evicts a; reopening c evicts nothing, since its old
    // entry was erased first.
    while (std::ssize(m_ids) > m_limit) {
        evicted.push_back(m_ids.front());
        m_ids.erase(m_ids.begin());
    }
    return evicted;
}

OpenTabs::Closed OpenTabs::close(const std::string& seriesID)
{
    const auto found = std::ranges::find(m_ids, seriesID);
    if (found == m_ids.end())
        return {};
    const auto index = std::distance(m_ids.begin(), found);
    m_ids.erase(found);
    if (m_ids.empty())
        return {true, std::nullopt};
    // The index predates the erase: closing b in a, b, c gives a, closing a gives b.
    return {true, m_ids[static_cast<std::size_t>(index > 0 ? index - 1 : 0)]};
}

} // namespace quor::library
