// SPDX-License-Identifier: LicenseRef-Quor
// Decoder of DICOM RLE Lossless frames of 16-bit grey images.
#include "codec/RLEDecoder.h"

#include <algorithm>
#include <cstring>

namespace quor::codec {

namespace {

std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

/// Runs PackBits over [start, end) writing at most `capacity` bytes to `out` with
/// the given stride; `out` may be null to count only. Returns the bytes produced.
std::size_t unpackSegment(std::span<const std::uint8_t> frame, std::size_t start, std::size_t end, std::uint8_t* out,
                          std::size_t stride, std::size_t capacity)
{
    end = std::min(end, frame.size());
    const std::uint8_t* data = frame.data();
    std::size_t produced = 0;
    std::size_t pos = start;
    while (produced < capacity && pos < end) {
        const auto control = static_cast<std::int8_t>(data[pos]);
        if (control >= 0) {
            const std::size_t run = static_cast<std::size_t>(control) + 1;
            const std::size_t count = std::min({run, end - (pos + 1), capacity - produced});
            if (count < 1)
                break;
            if (out) {
                const std::uint8_t* source = data + pos + 1;
                if (stride == 1)
                    std::memcpy(out + produced, source, count);
                else
                    for (std::size_t i = 0; i < count; ++i)
                        out[(produced + i) * stride] = source[i];
            }
            produced += count;
            pos += run + 1;
        } else if (control != -128) {
            if (pos + 1 >= end)
                break;
            const std::size_t count = std::min(static_cast<std::size_t>(1 - control), capacity - produced);
            if (out) {
                const std::uint8_t value = data[pos + 1];
                if (stride == 1)
                    std::memset(out + produced, value, count);
                else
                    for (std::size_t i = 0; i < count; ++i)
                        out[(produced + i) * stride] = value;
            }
            produced += count;
            pos += 2;
        } else {
            pos += 1;
        }
    }
    return produced;
}

/// The most bytes PackBits can make of `length` input bytes: a two-byte replicate
/// run gives 128.
std::uint64_t maximumOutput(std::size_t length) { return std::uint64_t{length} * 64 + 64; }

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

std::expected<std::vector<std::uint8_t>, RLEDecodeError> decodeRLESegment(std::span<const std::uint8_t> frame,
                                                                          std::size_t start, std::size_t end,
                                                                          std::size_t expectedSize)
{
    const std::size_t stop = std::min(end, frame.size());
    const std::size_t available = stop > start ? stop - start : 0;
    if (maximumOutput(available) < expectedSize)
        return std::unexpected(sizeMismatch(expectedSize, unpackSegment(frame, start, stop, nullptr, 1, expectedSize)));
    std::vector<std::uint8_t> output(expectedSize);
    const std::size_t produced = unpackSegment(frame, start, stop, output.data(), 1, expectedSize);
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

    // Each segment goes straight into its byte lane of the output: high bytes at
    // odd offsets, low bytes at even ones (little-endian words), so no interleave
    // pass and no scratch buffers. A segment too short to fill its lane is counted
    // without writing, so a forged size never reaches the allocator.
    const auto laneLength = [&](std::size_t start, std::size_t end) {
        const std::size_t stop = std::min(end, frame.size());
        return stop > start ? stop - start : 0;
    };
    if (maximumOutput(laneLength(offset1, offset2)) < n)
        return std::unexpected(sizeMismatch(n, unpackSegment(frame, offset1, offset2, nullptr, 1, n)));
    if (maximumOutput(laneLength(offset2, frame.size())) < n) {
        // The first segment could still fail first; its failure wins.
        const std::size_t first = unpackSegment(frame, offset1, offset2, nullptr, 1, n);
        if (first != n)
            return std::unexpected(sizeMismatch(n, first));
        return std::unexpected(sizeMismatch(n, unpackSegment(frame, offset2, frame.size(), nullptr, 1, n)));
    }
    SampleBuffer output = SampleBuffer::uninitialised(n);
    const std::size_t high = unpackSegment(frame, offset1, offset2, output.data() + 1, 2, n);
    if (high != n)
        return std::unexpected(sizeMismatch(n, high));
    const std::size_t low = unpackSegment(frame, offset2, frame.size(), output.data(), 2, n);
    if (low != n)
        return std::unexpected(sizeMismatch(n, low));
    return output;
}

} // namespace quor::codec
