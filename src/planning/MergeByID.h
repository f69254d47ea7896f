// SPDX-License-Identifier: LicenseRef-Quor
// Merging one writer's list of records into the list another writer stored meanwhile.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace quor::planning {

/// Merges `current` (this writer's list) into `stored` (the list in the file now), with
/// `baseline` the list this writer last read or wrote: a record added, edited or deleted
/// here wins; a record only the other writer stored stays; a record edited here but
/// removed there stays removed. Records are told apart by `id` and compare with ==.
/// The stored order is kept, records new here follow in their order.
template <typename Record>
std::vector<Record> mergeByID(const std::vector<Record>& current, const std::vector<Record>& baseline,
                              const std::vector<Record>& stored)
{
    using Key = std::array<std::uint8_t, 16>;
    const auto byID = [](const std::vector<Record>& records) {
        std::map<Key, const Record*> map;
        for (const Record& r : records)
            map.try_emplace(r.id.bytes(), &r);
        return map;
    };
    const auto baselineByID = byID(baseline);
    const auto currentByID = byID(current);
    std::map<Key, const Record*> changed;
    std::vector<const Record*> changedInOrder;
    for (const Record& r : current) {
        const auto base = baselineByID.find(r.id.bytes());
        if ((base == baselineByID.end() || !(*base->second == r)) && changed.try_emplace(r.id.bytes(), &r).second)
            changedInOrder.push_back(&r);
    }
    std::vector<Record> merged;
    std::set<Key> storedIDs;
    for (const Record& r : stored) {
        storedIDs.insert(r.id.bytes());
        const bool deleted = baselineByID.contains(r.id.bytes()) && !currentByID.contains(r.id.bytes());
        if (deleted)
            continue;
        const auto edited = changed.find(r.id.bytes());
        merged.push_back(edited != changed.end() ? *edited->second : r);
    }
    for (const Record* r : changedInOrder)
        if (!baselineByID.contains(r->id.bytes()) && !storedIDs.contains(r->id.bytes()))
            merged.push_back(*r);
    return merged;
}

} // namespace quor::planning
