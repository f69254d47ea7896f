// SPDX-License-Identifier: LicenseRef-Quor
// The buffer of 16-bit samples that every pixel decoder returns.
#include "codec/SampleBuffer.h"

#include <algorithm>

namespace quor::codec {

SampleBuffer SampleBuffer::uninitialised(std::size_t sampleCount)
{
    SampleBuffer buffer;
    buffer.m_bytes = std::make_unique_for_overwrite<std::uint8_t[]>(sampleCount * 2);
    buffer.m_samples = sampleCount;
    return buffer;
}

bool operator==(const SampleBuffer& a, const SampleBuffer& b)
{
    return std::ranges::equal(a.bytes(), b.bytes());
}

} // namespace quor::codec
