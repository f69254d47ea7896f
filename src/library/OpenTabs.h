// SPDX-License-Identifier: LicenseRef-Quor
// The rules of the study tabs: order, limit, and who is selected after a close.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quor::library {

/// The series ids of the open tabs, oldest first, at most `limit` of them. A plain
/// value; the library store keeps one and announces its changes.
class OpenTabs {
public:
    explicit OpenTabs(int limit) : m_limit(limit < 1 ? 1 : limit) {}

    const std::vector<std::string>& ids() const { return m_ids; }
    int limit() const { return m_limit; }
    bool contains(const std::string& seriesID) const;

    /// Makes `seriesID` the newest tab (moving it when it is open already) and
    /// returns the oldest tabs that no longer fit, oldest first.
    std::vector<std::string> open(const std::string& seriesID);

    /// What closing a tab did: whether it was open, and the tab the selection moves
    /// to when the closed one was selected (its left neighbour, else the new first
    /// tab; nothing when no tab is left).
    struct Closed {
        bool wasOpen = false;
        std::optional<std::string> nextSelection;
    };
    Closed close(const std::string& seriesID);

private:
    std::vector<std::string> m_ids;
    int m_limit;
};

} // namespace quor::library
