// SPDX-License-Identifier: LicenseRef-Quor
// The buffer of 16-bit samples that every pixel decoder returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace quor::codec {

/// Decoded samples as little-endian 16-bit words, row after row from the top row,
/// left to right, with no gap between rows (planar per component where a decoder
/// returns several). The words are the codec's values: no sign, rescale or
/// photometric interpretation is applied. Allocated once at its final size and
/// left uninitialised for the decoder to fill; move-only, not thread-safe to write.
class SampleBuffer {
public:
    SampleBuffer() = default;

    /// A buffer of `sampleCount` words whose contents the caller must write.
    static SampleBuffer uninitialised(std::size_t sampleCount);

    std::size_t sampleCount() const { return m_samples; }
    std::size_t byteCount() const { return m_samples * 2; }
    bool empty() const { return m_samples == 0; }

    std::uint8_t* data() { return m_bytes.get(); }
    const std::uint8_t* data() const { return m_bytes.get(); }
    std::span<const std::uint8_t> bytes() const { return {m_bytes.get(), byteCount()}; }

    /// Word `k` read as unsigned little-endian.
    std::uint16_t word(std::size_t k) const
    {
        return static_cast<std::uint16_t>(m_bytes[2 * k] | (m_bytes[2 * k + 1] << 8));
    }
    void setWord(std::size_t k, std::uint16_t value)
    {
        m_bytes[2 * k] = static_cast<std::uint8_t>(value);
        m_bytes[2 * k + 1] = static_cast<std::uint8_t>(value >> 8);
    }

    friend bool operator==(const SampleBuffer& a, const SampleBuffer& b);

private:
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::size_t m_samples = 0;
};

} // namespace quor::codec
