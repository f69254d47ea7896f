// SPDX-License-Identifier: LicenseRef-Quor
#include "codec/RLEDecoder.h"

#include "CodecFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quor::codec {
namespace {

using test::ByteVector;
using RleKind = RLEDecodeError::Kind;

// Overwrites four bytes, lowest first, so 64 becomes 40 00 00 00. The vector must already reach at
// + 4, since nothing is appended.
void putLE32(ByteVector& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

/// A frame with a 64-byte header naming `count` segments and the given segments.
ByteVector frame(const ByteVector& high, const ByteVector& low, std::uint32_t count = 2)
{
    // The header is sixteen 32-bit words: the segment count, then offsets from the start of the
    // frame. The first segment, with the high bytes, starts at 64 and the second right behind it.
    // Unused offsets stay 0. `count` is written as given, even when it does not match the two
    // segments.
    ByteVector out(64, 0);
    putLE32(out, 0, count);
    putLE32(out, 4, 64);
    putLE32(out, 8, static_cast<std::uint32_t>(64 + high.size()));
    out.insert(out.end(), high.begin(), high.end());
    out.insert(out.end(), low.begin(), low.end());
    return out;
}

TEST(RLEDecoderTest, InterleavesHighAndLowSegmentsIntoLittleEndianWords)
{
    // A header byte n above 128 repeats the next byte 257 - n times, so FD 00 is four zeros. A
    // byte below 128 copies n + 1 bytes, so 03 takes the four that follow.
    const ByteVector bytes = frame({0xFD, 0x00}, {0x03, 0x01, 0x02, 0x03, 0x04});
    const auto decoded = decodeRLEFrame(bytes, 2, 2, 16);
    ASSERT_TRUE(decoded) << decoded.error().message();
    ASSERT_EQ(decoded->byteCount(), 8u);
    EXPECT_EQ((std::vector<std::uint16_t>{decoded->word(0), decoded->word(1), decoded->word(2), decoded->word(3)}),
              (std::vector<std::uint16_t>{1, 2, 3, 4}));

    const auto mixed = decodeRLEFrame(frame({0x01, 0xAB, 0xCD, 0xFF, 0x12}, {0x80, 0xFD, 0x34, 0x80}), 2, 2, 16);
    ASSERT_TRUE(mixed) << mixed.error().message(); // 0x80 is a no-op between runs
    EXPECT_EQ(mixed->word(0), 0xAB34);
    EXPECT_EQ(mixed->word(1), 0xCD34);
    EXPECT_EQ(mixed->word(3), 0x1234);
}

TEST(RLEDecoderTest, RunsPastTheSizeAreCutAndLeftoversIgnored)
{
    // A replicate run of 128 and a literal run of 4 for a 1 x 3 image, then junk.
    const auto decoded = decodeRLEFrame(frame({0x81, 0x07, 0x55}, {0x03, 1, 2, 3, 4, 0x00, 9}), 1, 3, 16);
    // 0x81 asks for 128 copies where three are needed, and the literal run brings four. Both stop
    // at three, and the bytes behind them are not read as runs.
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(decoded->word(0), 0x0701);
    EXPECT_EQ(decoded->word(2), 0x0703);
}

TEST(RLEDecoderTest, RefusesFramesItCannotDecode)
{
    // Gives a text for either outcome. error() on an expected that holds a value is undefined, so
    // success becomes "decoded" and fails the comparison instead.
    const auto error = [](const std::expected<SampleBuffer, RLEDecodeError>& result) {
        return result ? std::string("decoded") : result.error().message();
    };
    // The input is also too short for a header, so this fixes the order: pixel depth is checked
    // before the length.
    EXPECT_EQ(error(decodeRLEFrame(ByteVector(10, 0), 2, 2, 8)), "RLE: неподдерживаемая глубина пикселя 8 бит");
    EXPECT_EQ(error(decodeRLEFrame(ByteVector(63, 0), 2, 2, 16)), "RLE: заголовок короче 64 байт");
    EXPECT_EQ(error(decodeRLEFrame(frame({}, {}, 3), 2, 2, 16)),
              "RLE: неожиданное число сегментов 3 (ожидалось 2 для 16-битного моно)");
    // Segment 2 decodes to 10 bytes of 16.
    EXPECT_EQ(error(decodeRLEFrame(frame({0x91, 0x00}, {0xF7, 0x05}), 4, 4, 16)),
              "RLE: размер распакованного сегмента не совпадает: ожидалось 16, получено 10");
    // A replicate run whose value byte is missing, and a literal run cut by the end.
    EXPECT_EQ(error(decodeRLEFrame(frame({0xFD}, {0x03, 1, 2, 3, 4}), 2, 2, 16)),
              "RLE: размер распакованного сегмента не совпадает: ожидалось 4, получено 0");
    // Literal bytes that are present still count: 03 wants four and finds two, so 2 is reported.
    // The run without a value byte above counts as 0.
    EXPECT_EQ(error(decodeRLEFrame(frame({0xFD, 0x00}, {0x03, 1, 2}), 2, 2, 16)),
              "RLE: размер распакованного сегмента не совпадает: ожидалось 4, получено 2");
}

TEST(RLEDecoderTest, OffsetsOutsideTheFrameGiveShortSegments)
{
    ByteVector bytes = frame({0xFD, 0x00}, {0x03, 1, 2, 3, 4});
    putLE32(bytes, 4, 0xFFFFFFF0u); // segment 1 beyond the frame
    const auto beyond = decodeRLEFrame(bytes, 2, 2, 16);
    ASSERT_FALSE(beyond);
    // The bad offset is not an error kind of its own. The segment is treated as empty and reported
    // as a size mismatch, 4 bytes expected and 0 found.
    EXPECT_EQ(beyond.error(), (RLEDecodeError{RleKind::segmentSizeMismatch, 0, 4, 0}));

    bytes = frame({0xFD, 0x00}, {0x03, 1, 2, 3, 4});
    // Offset 10 lies inside the header, ahead of segment 1 at 64, so a range from one segment to
    // the next would have a negative length.
    putLE32(bytes, 8, 10); // segment 2 before segment 1
    EXPECT_FALSE(decodeRLEFrame(bytes, 2, 2, 16));
}

TEST(RLEDecoderTest, ForgedHugeImageIsCountedNotAllocated)
{
    const auto result = decodeRLEFrame(frame({0x81, 0x00}, {0x81, 0x00}), 65535, 65535, 16);
    ASSERT_FALSE(result);
    // The product needs 64 bits because 4294836225 does not fit in an int. 128 is what the single
    // run of the first segment yields.
    EXPECT_EQ(result.error(), (RLEDecodeError{RleKind::segmentSizeMismatch, 0, 65535ull * 65535ull, 128}));
}

TEST(RLEDecoderTest, LongMixedRunsDecodeExactly)
{
    // Random literal, replicate and no-op runs of every length, long enough for the
    // bulk path, ending with short runs near the segment's end.
    std::mt19937 random(7);
    // Appends the plain bytes to `expected` and returns their packed form. The loop ends when
    // `size` plain bytes exist, so the packed length varies with the runs drawn.
    const auto segment = [&](ByteVector& expected, std::size_t size) {
        ByteVector packed;
        while (expected.size() < size) {
            const std::size_t left = size - expected.size();
            const std::size_t run = std::min<std::size_t>(1 + random() % 128, left);
            switch (random() % 3) {
            case 0:
                packed.push_back(static_cast<std::uint8_t>(run - 1));
                for (std::size_t i = 0; i < run; ++i) {
                    const auto byte = static_cast<std::uint8_t>(random());
                    packed.push_back(byte);
                    expected.push_back(byte);
                }
                break;
            case 1: {
                // A replicate run needs two bytes or more: for one, 257 - 1 = 256 does not fit in
                // the header byte and would become 0, a literal run. If a single byte is left, the
                // case emits nothing and the loop draws again until a literal run fills it.
                const std::size_t count = std::max<std::size_t>(run, 2);
                if (count > left)
                    break;
                const auto byte = static_cast<std::uint8_t>(random());
                packed.push_back(static_cast<std::uint8_t>(257 - count));
                packed.push_back(byte);
                expected.insert(expected.end(), count, byte);
                break;
            }
            default:
                // Adds packed bytes but no plain ones, so no-ops can stand between runs without
                // moving the output.
                packed.push_back(0x80);
            }
        }
        return packed;
    };
    const int rows = 61;
    const int columns = 83;
    ByteVector high;
    ByteVector low;
    const ByteVector highPacked = segment(high, rows * columns);
    const ByteVector lowPacked = segment(low, rows * columns);
    const auto decoded = decodeRLEFrame(frame(highPacked, lowPacked), rows, columns, 16);
    ASSERT_TRUE(decoded) << decoded.error().message();
    for (std::size_t k = 0; k < high.size(); ++k)
        ASSERT_EQ(decoded->word(k), high[k] * 256 + low[k]) << k;
}

TEST(RLEDecoderTest, SegmentDecoderReturnsExactlyTheExpectedBytes)
{
    const ByteVector bytes = {0x02, 7, 8, 9, 0xFE, 1};
    // The end of 100 lies past the six input bytes and is cut to them. FE asks for three copies,
    // of which two fit into the expected five.
    const auto segment = decodeRLESegment(bytes, 0, 100, 5);
    ASSERT_TRUE(segment);
    EXPECT_EQ(*segment, (ByteVector{7, 8, 9, 1, 1}));
    // An end of 4 hides the second run, leaving the three literal bytes.
    EXPECT_EQ(decodeRLESegment(bytes, 0, 4, 5).error(), (RLEDecodeError{RleKind::segmentSizeMismatch, 0, 5, 3}));
}

} // namespace
} // namespace quor::codec
