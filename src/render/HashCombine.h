// SPDX-License-Identifier: LicenseRef-Quor
// Feeds values one after the other into one hash.
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>

namespace quor::render {

/// Order-sensitive hash of a sequence of values. Floating values are hashed so
/// that numerically equal values (0.0 and -0.0) hash alike, as key equality needs.
class HashCombine {
public:
    explicit HashCombine(std::size_t seed = 0) : m_value(seed) {}

    template <typename T>
    void add(T value)
    {
        if constexpr (std::is_floating_point_v<T>) {
            if (value == T(0))
                value = T(0);
        }
        mix(std::hash<T>{}(value));
    }

    std::size_t value() const { return m_value; }

private:
    void mix(std::size_t h) { m_value ^= h + 0x9e3779b97f4a7c15ULL + (m_value << 6) + (m_value >> 2); }

    std::size_t m_value;
};

} // namespace quor::render
