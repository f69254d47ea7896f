// SPDX-License-Identifier: LicenseRef-Quor
// Window/level of whole-number samples by table, byte for byte the CPU mapping.
#pragma once

#include "volume/SliceRenderer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quor::volume {

/// `SliceRenderer::mapSample` of whole-number samples, read from a table over
/// [low, high] and computed outside it. The mapping is monotonic in the sample
/// (each step of it rounds monotonically), so the table is filled by bisection
/// from a few thousand exact evaluations rather than one per entry. With any
/// parameter not finite, or a range wider than `kMaxEntries`, nothing is tabled.
class WindowTable {
public:
    static constexpr std::int64_t kMaxEntries = std::int64_t{1} << 18;

    WindowTable(double slope, double intercept, bool isMonochrome1, const SliceRenderer::Window& window,
                std::int32_t low, std::int32_t high);

    /// The table of these parameters, shared with the last caller that asked for the same
    /// (slices of one report share their window). Thread-safe.
    static std::shared_ptr<const WindowTable> shared(double slope, double intercept, bool isMonochrome1,
                                                     const SliceRenderer::Window& window, std::int32_t low,
                                                     std::int32_t high);

    std::uint8_t operator()(std::int32_t sample) const { return lookup()(sample); }

    /// The table by value, for loops that store bytes: a store through a byte pointer
    /// may alias anything, so reading through the table would reload it every pixel.
    struct Lookup {
        const std::uint8_t* bytes;
        std::uint64_t size;
        std::int64_t low;
        const WindowTable* table;

        /// A sample the caller knows to lie in a range the table covers.
        std::uint8_t unchecked(std::int32_t sample) const
        {
            return bytes[static_cast<std::size_t>(std::int64_t{sample} - low)];
        }

        std::uint8_t operator()(std::int32_t sample) const
        {
            const auto index = static_cast<std::uint64_t>(std::int64_t{sample} - low);
            if (index < size)
                return bytes[index];
            return table->compute(sample);
        }
    };
    Lookup lookup() const { return {m_bytes.data(), m_bytes.size(), m_low, this}; }

    /// Whether every sample from `low` to `high` is read from the table.
    bool covers(std::int32_t low, std::int32_t high) const
    {
        return !m_bytes.empty() && low >= m_low && std::int64_t{high} < m_low + static_cast<std::int64_t>(m_bytes.size());
    }

private:
    std::uint8_t compute(std::int64_t sample) const
    {
        return SliceRenderer::mapSample(static_cast<double>(sample), m_slope, m_intercept, m_isMonochrome1, m_window);
    }
    void fill(std::int64_t low, std::int64_t high, std::uint8_t atLow, std::uint8_t atHigh);

    double m_slope;
    double m_intercept;
    bool m_isMonochrome1;
    SliceRenderer::Window m_window;
    std::int64_t m_low;
    std::int64_t m_high;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace quor::volume
