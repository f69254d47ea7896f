// SPDX-License-Identifier: LicenseRef-Quor
// Render targets pooled by their size.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace quor::render {

/// Targets keyed by (width, height), at most `capacity` of them. A miss makes a
/// target; when the pool then holds more than `capacity`, the first entry in key
/// order is dropped, which may be the one just made. A dropped entry is handed
/// back to the caller, who releases it only after the current draw has used it.
/// Not thread-safe: each pool belongs to one thread.
template <typename Target>
class SizeKeyedPool {
public:
    using Size = std::pair<int, int>;

    struct Acquired {
        Target target;
        std::optional<Target> evicted;
    };

    explicit SizeKeyedPool(std::size_t capacity) : m_capacity(capacity) {}

    std::size_t size() const { return m_targets.size(); }
    bool contains(int width, int height) const { return m_targets.contains({width, height}); }

    /// The target of that size, made by `make` on a miss; nothing when `make` fails
    /// (it returns nothing then).
    std::optional<Acquired> acquire(int width, int height, const std::function<std::optional<Target>()>& make)
    {
        const Size key{width, height};
        if (const auto found = m_targets.find(key); found != m_targets.end())
            return Acquired{found->second, std::nullopt};
        std::optional<Target> made = make();
        if (!made)
            return std::nullopt;
        m_targets.emplace(key, *made);
        Acquired result{*made, std::nullopt};
        if (m_targets.size() > m_capacity) {
            const auto first = m_targets.begin();
            result.evicted = first->second;
            m_targets.erase(first);
        }
        return result;
    }

    /// Hands every target to `release` and empties the pool.
    void clear(const std::function<void(const Target&)>& release)
    {
        for (const auto& [size, target] : m_targets)
            release(target);
        m_targets.clear();
    }

private:
    std::size_t m_capacity;
    std::map<Size, Target> m_targets;
};

} // namespace quor::render
