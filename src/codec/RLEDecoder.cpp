// SPDX-License-Identifier: LicenseRef-Quor
// Decoder of DICOM RLE Lossless frames of 16-bit grey images.
#include "codec/RLEDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace quor::codec {

namespace {

std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

/// Runs PackBits over [start, end) writing at most `capacity` bytes to `out`;
/// `out` may be null to count only. Returns the bytes produced.
std::size_t unpackSegment(std::span<const std::uint8_t> frame, std::size_t start, std::size_t end, std::uint8_t* out,
                          std::size_t capacity)
{
    end = std::min(end, frame.size());
    const std::uint8_t* data = frame.data();
    std::size_t produced = 0;
    std::size_t pos = start;
    // Far from both ends, every run copies or fills a fixed 128 bytes: whole
    // vector moves instead of a call per run. The bytes past the run are written
    // over by the runs that follow (or the segment fails as too short), and the
    // 128 source bytes lie inside the segment.
    if (out) {
        while (capacity - produced >= 128 && pos + 129 < end) {
            const auto control = static_cast<std::int8_t>(data[pos]);
            if (control >= 0) {
                std::memcpy(out + produced, data + pos + 1, 128);
                produced += static_cast<std::size_t>(control) + 1;
                pos += static_cast<std::size_t>(control) + 2;
            } else if (control != -128) {
                std::memset(out + produced, data[pos + 1], 128);
                produced += static_cast<std::size_t>(1 - control);
                pos += 2;
            } else {
                pos += 1;
            }
        }
    }
    while (produced < capacity && pos < end) {
        const auto control = static_cast<std::int8_t>(data[pos]);
        if (control >= 0) {
            const std::size_t run = static_cast<std::size_t>(control) + 1;
            const std::size_t count = std::min({run, end - (pos + 1), capacity - produced});
            if (count < 1)
                break;
            if (out)
                std::memcpy(out + produced, data + pos + 1, count);
            produced += count;
            pos += run + 1;
        } else if (control != -128) {
            if (pos + 1 >= end)
                break;
            const std::size_t count = std::min(static_cast<std::size_t>(1 - control), capacity - produced);
            if (out)
                std::memset(out + produced, data[pos + 1], count);
            produced += count;
            pos += 2;
        } else {
            pos += 1;
        }
    }
    return produced;
}

/// Words k = high[k] * 256 + low[k], stored little-endian.
void interleave(const std::uint8_t* __restrict high, const std::uint8_t* __restrict low, std::uint8_t* __restrict out,
                std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        out[2 * k] = low[k];
        out[2 * k + 1] = high[k];
    }
}

/// The most bytes PackBits can make of `length` input bytes: a two-byte replicate
/// run gives 128.
std::uint64_t maximumOutput(std::size_t length)
{
    return std::uint64_t{length} * 64 + 64;
}

RLEDecodeError sizeMismatch(std::size_t expected, std::size_t got)
{
    return {RLEDecodeError::Kind::segmentSizeMismatch, 0, expected, got};
}

} // namespace

std::string RLEDecodeError::message() const
{
    switch (kind) {
    case Kind::unexpectedSegmentCount:
        return "RLE: неожиданное число сегментов " + std::to_string(count) + " (ожидалось 2 для 16-битного моно)";
    case Kind::segmentSizeMismatch:
        return "RLE: размер распакованного сегмента не совпадает: ожидалось " + std::to_string(expected) +
               ", получено " + std::to_string(got);
    case Kind::unsupportedBitDepth:
        return "RLE: неподдерживаемая глубина пикселя " + std::to_string(static_cast<std::int64_t>(count)) + " бит";
    case Kind::headerTooShort:
        return "RLE: заголовок короче 64 байт";
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, RLEDecodeError>
decodeRLESegment(std::span<const std::uint8_t> frame, std::size_t start, std::size_t end, std::size_t expectedSize)
{
    const std::size_t stop = std::min(end, frame.size());
    const std::size_t available = stop > start ? stop - start : 0;
    if (maximumOutput(available) < expectedSize)
        return std::unexpected(sizeMismatch(expectedSize, unpackSegment(frame, start, stop, nullptr, expectedSize)));
    std::vector<std::uint8_t> output(expectedSize);
    const std::size_t produced = unpackSegment(frame, start, stop, output.data(), expectedSize);
    if (produced != expectedSize)
        return std::unexpected(sizeMismatch(expectedSize, produced));
    return output;
}

std::expected<SampleBuffer, RLEDecodeError> decodeRLEFrame(std::span<const std::uint8_t> frame, int rows, int columns,
                                                           int bitsAllocated)
{
    if (bitsAllocated != 16)
        return std::unexpected(
            RLEDecodeError{RLEDecodeError::Kind::unsupportedBitDepth, static_cast<std::uint64_t>(bitsAllocated), 0, 0});
    if (frame.size() < 64)
        return std::unexpected(RLEDecodeError{RLEDecodeError::Kind::headerTooShort, 0, 0, 0});
    const std::uint32_t segments = le32(frame.data());
    if (segments != 2)
        return std::unexpected(RLEDecodeError{RLEDecodeError::Kind::unexpectedSegmentCount, segments, 0, 0});
    const std::size_t offset1 = le32(frame.data() + 4);
    const std::size_t offset2 = le32(frame.data() + 8);
    const std::size_t n = static_cast<std::size_t>(std::max(rows, 0)) * static_cast<std::size_t>(std::max(columns, 0));

    // A segment too short to fill its n bytes is counted without writing, so a
    // forged size never reaches the allocator.
    const auto laneLength = [&](std::size_t start, std::size_t end) {
        const std::size_t stop = std::min(end, frame.size());
        return stop > start ? stop - start : 0;
    };
    if (maximumOutput(laneLength(offset1, offset2)) < n)
        return std::unexpected(sizeMismatch(n, unpackSegment(frame, offset1, offset2, nullptr, n)));
    if (maximumOutput(laneLength(offset2, frame.size())) < n) {
        // The first segment could still fail first; its failure wins.
        const std::size_t first = unpackSegment(frame, offset1, offset2, nullptr, n);
        if (first != n)
            return std::unexpected(sizeMismatch(n, first));
        return std::unexpected(sizeMismatch(n, unpackSegment(frame, offset2, frame.size(), nullptr, n)));
    }
    // Each segment is unpacked into its own buffer with straight copies and fills,
    // then one pass interleaves them into little-endian words.
    const auto lanes = std::make_unique_for_overwrite<std::uint8_t[]>(2 * n);
    std::uint8_t* high = lanes.get();
    std::uint8_t* low = lanes.get() + n;
    const std::size_t highCount = unpackSegment(frame, offset1, offset2, high, n);
    if (highCount != n)
        return std::unexpected(sizeMismatch(n, highCount));
    const std::size_t lowCount = unpackSegment(frame, offset2, frame.size(), low, n);
    if (lowCount != n)
        return std::unexpected(sizeMismatch(n, lowCount));
    SampleBuffer output = SampleBuffer::uninitialised(n);
    interleave(high, low, output.data(), n);
    return output;
}

} // namespace quor::codec
