// SPDX-License-Identifier: LicenseRef-Quor
// A small least-recently-used map for rendered images.
#pragma once

#include <algorithm>
#include <cstddef>
#include <list>
#include <optional>
#include <unordered_map>

namespace quor::render {

/// Holds at most `limit` values; a hit moves its key to the most recent end, an
/// insertion beyond the limit evicts the least recently used keys. Keys must be
/// equal to themselves (callers refuse keys made from NaN). Not thread-safe: the
/// renderers use it on the main thread only.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruCache {
public:
    explicit LruCache(std::size_t limit) : m_limit(limit) {}

    std::size_t limit() const { return m_limit; }
    std::size_t size() const { return m_values.size(); }
    bool contains(const Key& key) const { return m_values.contains(key); }

    /// The cached value, touched as most recently used; nothing on a miss.
    std::optional<Value> find(const Key& key)
    {
        const auto found = m_values.find(key);
        if (found == m_values.end())
            return std::nullopt;
        m_order.erase(std::find(m_order.begin(), m_order.end(), key));
        m_order.push_back(key);
        return found->second;
    }

    void insert(const Key& key, Value value)
    {
        if (const auto found = m_values.find(key); found != m_values.end()) {
            found->second = std::move(value);
            m_order.erase(std::find(m_order.begin(), m_order.end(), key));
        } else {
            m_values.emplace(key, std::move(value));
        }
        m_order.push_back(key);
        while (m_order.size() > m_limit) {
            m_values.erase(m_order.front());
            m_order.pop_front();
        }
    }

    void clear()
    {
        m_values.clear();
        m_order.clear();
    }

private:
    std::size_t m_limit;
    std::unordered_map<Key, Value, Hash> m_values;
    std::list<Key> m_order; // least recently used first
};

} // namespace quor::render
