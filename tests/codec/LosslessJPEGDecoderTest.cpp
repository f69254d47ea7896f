// SPDX-License-Identifier: LicenseRef-Quor
#include "codec/LosslessJPEGDecoder.h"

#include "CodecFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quor::codec {
namespace {

using test::ByteVector;
using test::LosslessJpegWriter;
using LosslessKind = LosslessJPEGDecoder::Failure::Kind;

/// A CT-like test image: smooth gradients, a sharp edge and noise, all values
/// below 2^bits.
std::vector<std::uint16_t> testImage(int rows, int columns, int bits, unsigned seed)
{
    // A fixed seed makes failures repeatable, and callers pass different seeds so that their
    // images differ in noise.
    std::mt19937 random(seed);
    // The largest value that fits in `bits` bits, 65535 for 16 and 255 for 8. The unsigned shift
    // keeps the arithmetic out of int.
    const std::uint32_t limit = (1u << bits) - 1;
    std::uniform_int_distribution<std::uint32_t> noise(0, 7);
    std::vector<std::uint16_t> image(static_cast<std::size_t>(rows * columns));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            // Neighbours differ by about 37 along a row and 11 down a column, plus noise of 0 to
            // 7, so differences are small but rarely zero until the clamp below takes hold.
            std::uint32_t value = static_cast<std::uint32_t>(x * 37 + y * 11) + noise(random);
            if (x > columns / 2)
                value += limit / 2; // a step across the middle
            if ((x + y) % 17 == 0)
                value = limit; // isolated extremes
            // The gradient and the step can pass the limit at low depths: with 8 bits, x = 7
            // already gives 259, stored as 255. Without the clamp the writer would get values
            // wider than the precision it declares.
            image[static_cast<std::size_t>(y * columns + x)] = static_cast<std::uint16_t>(std::min(value, limit));
        }
    return image;
}

// Copies the buffer out through word() so that a whole image can be compared, and printed on
// failure, with one EXPECT_EQ.
std::vector<std::uint16_t> words(const SampleBuffer& buffer)
{
    std::vector<std::uint16_t> out(buffer.sampleCount());
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = buffer.word(k);
    return out;
}

// One parameter set. Samples carry precision - pointTransform bits, and restartRows counts rows
// rather than samples because the decoder refuses an interval that is not a whole number of rows.
// 0 gives an interval of 0, which in JPEG means no restarts.
struct RoundTripCase {
    int precision;
    int pointTransform;
    int predictor;
    int restartRows;
};

class LosslessJPEGRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(LosslessJPEGRoundTrip, DecodesWhatWasEncoded)
{
    const auto [precision, pointTransform, predictor, restartRows] = GetParam();
    const int rows = 23;
    const int columns = 31;
    // The writer takes samples already shifted down, so they must leave room for the shift back.
    // With precision 12 and point transform 3 they are at most 511, and 511 << 3 = 4088 still fits
    // in 12 bits.
    const auto values = testImage(rows, columns, precision - pointTransform, static_cast<unsigned>(predictor));
    // The interval is in samples: 5 restart rows of 31 columns make 155.
    LosslessJpegWriter writer{precision, pointTransform, predictor, restartRows * columns};
    const ByteVector stream = writer.encode(values, rows, columns);

    ASSERT_TRUE(LosslessJPEGDecoder::isLosslessJPEG(stream));
    const auto decoded = LosslessJPEGDecoder::decode(stream, rows, columns);
    ASSERT_TRUE(decoded) << decoded.error().message();
    // Two bytes for each sample whatever the precision, so 23 x 31 samples give 1426 bytes even
    // for the 8-bit and 2-bit cases.
    ASSERT_EQ(decoded->byteCount(), std::size_t(rows * columns * 2));
    std::vector<std::uint16_t> expected(values.size());
    // The decoder returns samples shifted back up by the point transform, so the expectation is
    // the shifted image, not the writer's input.
    std::ranges::transform(values, expected.begin(),
                           [&](std::uint16_t v) { return static_cast<std::uint16_t>(v << pointTransform); });
    EXPECT_EQ(words(*decoded), expected);
}

// All seven predictors run at 16 bits, then lower precisions, point transforms and restarts are
// mixed in. With 23 rows, intervals of 2 and 5 rows leave a shorter last interval of 1 and 3 rows,
// which the decoder has to end without a further marker.
INSTANTIATE_TEST_SUITE_P(PredictorsPrecisionsRestarts, LosslessJPEGRoundTrip,
                         ::testing::Values(RoundTripCase{16, 0, 1, 0}, RoundTripCase{16, 0, 2, 0},
                                           RoundTripCase{16, 0, 3, 0}, RoundTripCase{16, 0, 4, 0},
                                           RoundTripCase{16, 0, 5, 0}, RoundTripCase{16, 0, 6, 0},
                                           RoundTripCase{16, 0, 7, 0}, RoundTripCase{12, 0, 1, 0},
                                           RoundTripCase{12, 2, 7, 0}, RoundTripCase{8, 0, 4, 0},
                                           RoundTripCase{2, 0, 1, 0}, RoundTripCase{16, 0, 1, 1},
                                           RoundTripCase{16, 0, 6, 2}, RoundTripCase{12, 3, 5, 5}));

TEST(LosslessJPEGDecoderTest, CodesOfEveryLengthUpToSixteenBits)
{
    // Category 0 has a 13-bit code and categories 13 to 16 codes of 14 to 16 bits,
    // so short, long and longest codes meet in one image.
    const int rows = 19;
    const int columns = 21;
    auto values = testImage(rows, columns, 16, 4);
    // Index 0 copies itself, since k - 1 would wrap around in an unsigned type. Index 5 takes the
    // value of index 4, and so on; with predictor 1 that is a zero difference except in column 0,
    // which is predicted from the row above.
    for (std::size_t k = 0; k < values.size(); k += 5)
        values[k] = values[k > 0 ? k - 1 : 0]; // runs of equal values give zero differences
    // The same samples give other differences under each predictor, so the long code table is
    // exercised with three distributions of categories.
    for (int predictor : {1, 4, 7}) {
        const ByteVector stream = LosslessJpegWriter::withLongCodes(predictor).encode(values, rows, columns);
        const auto decoded = LosslessJPEGDecoder::decode(stream, rows, columns);
        ASSERT_TRUE(decoded) << decoded.error().message();
        EXPECT_EQ(words(*decoded), values) << predictor;
    }
}

TEST(LosslessJPEGDecoderTest, CategorySixteenWrapsTheFirstSampleToZero)
{
    // P = 16: the first prediction is 32768; the difference 32768 needs no extra bits.
    const ByteVector stream = LosslessJpegWriter{16, 0, 1}.assemble({32768}, 1, 1);
    const auto decoded = LosslessJPEGDecoder::decode(stream, 1, 1);
    ASSERT_TRUE(decoded);
    // 32768 + 32768 = 65536, of which 16 bits keep 0. A decoder that read extra bits for category
    // 16, or did not reduce the sum modulo 65536, would fail here.
    EXPECT_EQ(decoded->word(0), 0);
}

TEST(LosslessJPEGDecoderTest, PointTransformShiftsOutputAndInitialPrediction)
{
    // P = 12, Pt = 2: the first prediction is 2^9 and the words are four times the values.
    const ByteVector stream = LosslessJpegWriter{12, 2, 1}.assemble({0, 5, -3}, 1, 3);
    const auto decoded = LosslessJPEGDecoder::decode(stream, 1, 3);
    ASSERT_TRUE(decoded);
    // The differences 0, 5 and -3 add up from 512 to 512, 517 and 514 before the shift. Prediction
    // has to use these unshifted values: with shifted neighbours the second word would no longer
    // be 517 * 4.
    EXPECT_EQ(words(*decoded), (std::vector<std::uint16_t>{512 * 4, 517 * 4, 514 * 4}));
}

TEST(LosslessJPEGDecoderTest, PredictorsRoundTowardsMinusInfinity)
{
    // Row 0 sets Rc = 6 and Rb = 3 (predictor 1 path); row 1 column 0 is Rb-predicted (10),
    // so column 1 is predicted from Ra = 10, Rb = 3, Rc = 6.
    const int initial = 1 << 15;
    // The first row is predicted from the left and the first column from above whichever predictor
    // is chosen, so these differences give 6, 3 and 10 for every predictor. The last difference is
    // 0, which makes the fourth word the bare prediction.
    const std::vector<int> differences = {6 - initial, 3 - 6, 10 - 6, 0};
    const auto predicted = [&](int predictor) {
        const auto decoded =
            LosslessJPEGDecoder::decode(LosslessJpegWriter{16, 0, predictor}.assemble(differences, 2, 2), 2, 2);
        // -1 cannot be a 16-bit word, so a failed decode shows up as a mismatch in the checks
        // below.
        return decoded ? decoded->word(3) : -1;
    };
    // -3 >> 1 is -2, which gives 8. Division would round towards zero to -1 and give 9, so this is
    // the check that tells the two apart.
    EXPECT_EQ(predicted(5), 8); // 10 + (-3 >> 1)
    EXPECT_EQ(predicted(6), 5); // 3 + (4 >> 1)
    EXPECT_EQ(predicted(7), 6); // (10 + 3) >> 1
    EXPECT_EQ(predicted(4), 7); // 10 + 3 - 6
    EXPECT_EQ(predicted(3), 6);
}

TEST(LosslessJPEGDecoderTest, RestartsAcceptFillBytesAndAnyMarkerNumber)
{
    const int rows = 8;
    const int columns = 16;
    const auto values = testImage(rows, columns, 16, 3);
    // An interval of 32 samples is two rows, so the eight rows form four intervals with restart
    // markers between them.
    ByteVector stream = LosslessJpegWriter{16, 0, 1, 2 * columns}.encode(values, rows, columns);
    // Every RSTn becomes FF FF FF D3.
    ByteVector patched;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        // Inside entropy-coded data a literal FF is followed by a stuffed 00, so FF with D0 to D7
        // there is a restart marker and not image data. The size test comes before the read of the
        // next byte.
        if (stream[i] == 0xFF && i + 1 < stream.size() && stream[i + 1] >= 0xD0 && stream[i + 1] <= 0xD7) {
            patched.insert(patched.end(), {0xFF, 0xFF, 0xFF, 0xD3});
            // Steps over the marker's second byte as well. Otherwise the old D0 to D7 would be
            // copied behind the new marker and be read as image data.
            ++i;
        } else {
            patched.push_back(stream[i]);
        }
    }
    // Each replacement adds two bytes, so growth proves that at least one marker was patched;
    // without this check the test could pass on an untouched stream.
    ASSERT_GT(patched.size(), stream.size());
    const auto decoded = LosslessJPEGDecoder::decode(patched, rows, columns);
    ASSERT_TRUE(decoded) << decoded.error().message();
    // All markers now carry number 3, so a correct image shows that the decoder resynchronises
    // without checking the count.
    EXPECT_EQ(words(*decoded), values);
}

TEST(LosslessJPEGDecoderTest, RestartIntervalMustBeWholeRows)
{
    const std::vector<int> zeros(16 * 4, 0);
    // 20 samples are one row of 16 and a quarter of the next. Such an interval would reset
    // prediction in the middle of a row; it is refused as unsupported, not as corrupt.
    const ByteVector stream = LosslessJpegWriter{16, 0, 1, 20}.assemble(zeros, 4, 16);
    EXPECT_EQ(LosslessJPEGDecoder::decode(stream, 4, 16).error(),
              LosslessJPEGDecoder::Failure::unsupported("restart-интервал 20 не кратен строке"));
}

TEST(LosslessJPEGDecoderTest, MissingRestartMarkerIsCorrupt)
{
    const int columns = 4;
    // An interval of one row puts a marker between each pair of rows. Number 1 is the second of
    // them, so the decoder passes one restart before it meets the altered marker.
    ByteVector stream = LosslessJpegWriter{16, 0, 1, columns}.assemble(std::vector<int>(4 * columns, 0), 4, columns);
    for (std::size_t i = 0; i + 1 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] == 0xD1)
            stream[i + 1] = 0xE1; // an APP marker where RST1 belongs
    EXPECT_EQ(LosslessJPEGDecoder::decode(stream, 4, columns).error(),
              LosslessJPEGDecoder::Failure::corrupt("нет маркера RST"));
}

TEST(LosslessJPEGDecoderTest, TruncatedDataReadsAsZerosAndIsRefused)
{
    const auto values = testImage(16, 16, 16, 9);
    const ByteVector stream = LosslessJpegWriter{16, 0, 1}.encode(values, 16, 16);
    // Makes sure that cutting 12 bytes removes scan data and leaves the headers whole, so the
    // refusal cannot come from a broken segment.
    ASSERT_GT(stream.size(), 100u);
    const ByteVector cut(stream.begin(), stream.end() - 12); // EOI and the last ten data bytes
    EXPECT_EQ(LosslessJPEGDecoder::decode(cut, 16, 16).error(),
              LosslessJPEGDecoder::Failure::corrupt("данные изображения обрезаны"));
}

TEST(LosslessJPEGDecoderTest, ForgedHugeFrameIsRefusedBeforeAllocation)
{
    ByteVector stream = LosslessJpegWriter{16, 0, 1}.assemble({0}, 1, 1);
    // SOF3 claims 65535 x 65535 samples for a few bytes of data.
    stream[7] = stream[8] = stream[9] = stream[10] = 0xFF;
    // The caller's size agrees with the forged one, so the size comparison cannot be what refuses
    // the stream. Output for it would take 65535 x 65535 x 2 bytes, about 8.6 GB.
    EXPECT_EQ(LosslessJPEGDecoder::decode(stream, 65535, 65535).error(),
              LosslessJPEGDecoder::Failure::corrupt("данные изображения обрезаны"));
}

TEST(LosslessJPEGDecoderTest, OtherProcessesAreNotLossless)
{
    // A complete baseline header (SOF0, 8 bits, 1 x 1, one component) followed by EOI. It is well
    // formed, so the answer has to be notLossless rather than corrupt.
    const ByteVector baseline = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8, 0, 1, 0, 1, 1, 1, 0x11, 0, 0xFF, 0xD9};
    EXPECT_FALSE(LosslessJPEGDecoder::isLosslessJPEG(baseline));
    EXPECT_EQ(LosslessJPEGDecoder::decode(baseline, 1, 1).error().kind, LosslessKind::notLossless);

    // JPEG-LS: its frame marker F7 is read past, and the scan comes before any SOF3.
    const ByteVector jpegLs = {0xFF, 0xD8, 0xFF, 0xF7, 0x00, 0x0B, 8, 0, 1, 0, 1, 1, 1,    0x11,
                               0,    0xFF, 0xDA, 0x00, 0x08, 1,    1, 0, 0, 0, 0, 0, 0xFF, 0xD9};
    EXPECT_FALSE(LosslessJPEGDecoder::isLosslessJPEG(jpegLs));
    EXPECT_EQ(LosslessJPEGDecoder::decode(jpegLs, 1, 1).error().kind, LosslessKind::notLossless);

    EXPECT_FALSE(LosslessJPEGDecoder::isLosslessJPEG({}));
    // Bytes that do not start with SOI give the same kind, so notLossless covers input that is no
    // JPEG at all as well as other JPEG processes.
    EXPECT_EQ(LosslessJPEGDecoder::decode(ByteVector{0x00, 0x01}, 1, 1).error().kind, LosslessKind::notLossless);
}

TEST(LosslessJPEGDecoderTest, SegmentOrderAndExtraSegmentsDoNotMatter)
{
    const auto values = testImage(5, 7, 16, 1);
    const ByteVector plain = LosslessJpegWriter{16, 0, 4}.encode(values, 5, 7);
    // An APP0 segment before SOF3 and the DHT moved behind a comment.
    ByteVector reordered = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'h', 'i'};
    // These offsets follow the writer's layout: SOI takes 2 bytes, SOF3 2 + 11, and DHT a marker
    // plus 36 bytes (length 2, table id 1, counts 16, symbols 17). If the writer's segment order
    // or table size changes, they must change too.
    const std::size_t sof = 2;
    const std::size_t dht = sof + 13;
    const std::size_t dhtLength = 2 + 36;
    reordered.insert(reordered.end(), plain.begin() + sof, plain.begin() + dht);
    reordered.insert(reordered.end(), {0xFF, 0xFE, 0x00, 0x03, 'x'});
    reordered.insert(reordered.end(), plain.begin() + dht, plain.begin() + dht + dhtLength);
    // The rest, from the scan header on, is copied unchanged, so the samples must come out as from
    // the plain stream.
    reordered.insert(reordered.end(), plain.begin() + dht + dhtLength, plain.end());
    ASSERT_TRUE(LosslessJPEGDecoder::isLosslessJPEG(reordered));
    const auto decoded = LosslessJPEGDecoder::decode(reordered, 5, 7);
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(words(*decoded), values);
}

/// A stream made of the SOI and the given segments.
ByteVector segments(std::initializer_list<ByteVector> parts)
{
    // Parts are joined as they are, without checks and without an EOI, so a case can end at any
    // byte it likes.
    ByteVector out = {0xFF, 0xD8};
    for (const ByteVector& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A 16-bit 2 x 2 frame with one component, id 1. Tests copy it and patch single bytes: index 4 is
// the precision and index 9 the number of components.
const ByteVector sof3 = {0xFF, 0xC3, 0x00, 0x0B, 16, 0, 2, 0, 2, 1, 1, 0x11, 0};
// Table 0 with 17 codes, all five bits long. Codes are handed out in rising order, so 00000 means
// category 0 and 10000 category 16, while 10001 to 11111 stay unassigned.
const ByteVector dht = [] {
    ByteVector out = {0xFF, 0xC4, 0x00, 2 + 17 + 17, 0x00};
    for (int length = 1; length <= 16; ++length)
        out.push_back(length == 5 ? 17 : 0);
    for (std::uint8_t symbol = 0; symbol <= 16; ++symbol)
        out.push_back(symbol);
    return out;
}();

// Builds a scan header with room for one component entry. The length stays 8 even when `count`
// says 2, so that case tests the count alone. The high four bits of `tables` select the Huffman
// table: 0x30 asks for table 3.
ByteVector sos(std::uint8_t count, std::uint8_t component, std::uint8_t tables, std::uint8_t predictor,
               std::uint8_t pointTransform)
{
    return {0xFF, 0xDA, 0x00, 0x08, count, component, tables, predictor, 0, pointTransform};
}

// Failures are compared whole, kind and detail together, so a changed message text breaks the case
// too.
struct FailureCase {
    const char* name;
    ByteVector stream;
    LosslessJPEGDecoder::Failure failure;
};

TEST(LosslessJPEGDecoderTest, RefusesBrokenStreamsWithTheirDetail)
{
    using F = LosslessJPEGDecoder::Failure;
    // Valid data for the 2 x 2 frame: four samples take 20 zero bits, each 00000 being a zero
    // difference. Cases that use it therefore fail because of their headers.
    const ByteVector data(16, 0x00);
    ByteVector twoComponents = sof3;
    twoComponents[9] = 2;
    ByteVector precision1 = sof3;
    precision1[4] = 1;
    ByteVector precision12 = sof3;
    precision12[4] = 12;
    // Three codes of one bit, where just 0 and 1 exist. The symbols are all present, so nothing
    // but the code assignment can fail.
    ByteVector overflow = {0xFF, 0xC4, 0x00, 2 + 17 + 3, 0x00, 3};
    overflow.insert(overflow.end(), 15, 0);
    overflow.insert(overflow.end(), {0, 1, 2});
    ByteVector tooMany = {0xFF, 0xC4, 0x00, 2 + 17, 0x00};
    tooMany.insert(tooMany.end(), 16, 17); // 272 codes
    ByteVector acOnly = dht;
    // The high four bits hold the table class: 0x10 is AC table 0. Lossless scans use DC tables,
    // so table 0 still counts as missing.
    acOnly[4] = 0x10;
    ByteVector category17 = dht;
    category17.back() = 17;       // the last code now stands for category 17
    ByteVector onesData(8, 0xF8); // 11111: no such code

    // Each stream is kept correct up to the point under test, because the first problem met
    // decides the error. A segment length includes its own two bytes, hence 1 is refused, and 0x64
    // = 100 runs past the end. Two scan components and a too short SOS share one message.
    const std::vector<FailureCase> cases = {
        {"no marker after SOI", {0xFF, 0xD8, 0x00}, F::corrupt("ожидался маркер")},
        {"end after SOI", {0xFF, 0xD8}, F::corrupt("ожидался маркер")},
        {"FF up to the end", {0xFF, 0xD8, 0xFF, 0xFF}, F::corrupt("обрыв на маркере")},
        {"no room for a length", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}, F::corrupt("обрыв сегмента")},
        {"length below 2", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01}, F::corrupt("длина сегмента 1")},
        {"length past the end", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x64, 0}, F::corrupt("длина сегмента 100")},
        {"short SOF3", segments({{0xFF, 0xC3, 0x00, 0x06, 16, 0, 2, 0}}), F::corrupt("короткий SOF3")},
        {"SOF3 one component cut", segments({{0xFF, 0xC3, 0x00, 0x09, 16, 0, 2, 0, 2, 1, 1}}),
         F::corrupt("короткий SOF3")},
        {"two components", segments({twoComponents}), F::unsupported("компонент: 2")},
        {"short DRI", segments({{0xFF, 0xDD, 0x00, 0x03, 0}}), F::corrupt("короткий DRI")},
        {"short DHT", segments({{0xFF, 0xC4, 0x00, 0x05, 0, 1, 1}}), F::corrupt("короткий DHT")},
        {"DHT over 256 codes", segments({tooMany}), F::corrupt("DHT: 272 символов")},
        {"DHT symbols cut",
         segments({{0xFF, 0xC4, 0x00, 2 + 17, 0x00, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
         F::corrupt("DHT: 4 символов")},
        {"DHT codes overflow", segments({overflow}), F::corrupt("DHT: переполнение кодов")},
        {"EOI before scan", segments({sof3, {0xFF, 0xD9}}), F::corrupt("нет данных изображения")},
        {"scan before SOF3", segments({dht, sos(1, 1, 0, 1, 0), data}), F::notLossless()},
        {"two scan components", segments({sof3, dht, sos(2, 1, 0, 1, 0), data}),
         F::unsupported("сканирование нескольких компонент")},
        {"short SOS", segments({sof3, dht, {0xFF, 0xDA, 0x00, 0x04, 1, 1}, data}),
         F::unsupported("сканирование нескольких компонент")},
        {"foreign component", segments({sof3, dht, sos(1, 7, 0, 1, 0), data}), F::corrupt("чужая компонента в SOS")},
        {"precision 1", segments({precision1, dht, sos(1, 1, 0, 1, 0), data}), F::unsupported("точность 1")},
        {"predictor 0", segments({sof3, dht, sos(1, 1, 0, 0, 0), data}), F::unsupported("предиктор 0")},
        {"predictor 8", segments({sof3, dht, sos(1, 1, 0, 8, 0), data}), F::unsupported("предиктор 8")},
        {"point transform 12 of 12 bits", segments({precision12, dht, sos(1, 1, 0, 1, 12), data}),
         F::corrupt("point transform 12")},
        {"no table", segments({sof3, dht, sos(1, 1, 0x30, 1, 0), data}), F::corrupt("нет таблицы Хаффмана 3")},
        {"AC table only", segments({sof3, acOnly, sos(1, 1, 0, 1, 0), data}), F::corrupt("нет таблицы Хаффмана 0")},
        {"unknown code", segments({sof3, dht, sos(1, 1, 0, 1, 0), onesData}), F::corrupt("неизвестный код Хаффмана")},
        {"category 17", segments({sof3, category17, sos(1, 1, 0, 1, 0), {0x80, 0, 0, 0, 0, 0, 0, 0}}),
         F::corrupt("категория разности 17")},
    };
    for (const FailureCase& c : cases) {
        const auto result = LosslessJPEGDecoder::decode(c.stream, 2, 2);
        // Stops before error() is read from a result that holds an image, and names the case that
        // was wrongly accepted.
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.failure) << c.name << ": " << result.error().message();
    }
}

TEST(LosslessJPEGDecoderTest, FrameSizeMustMatchTheDicomHeader)
{
    // The stream has 2 rows of 3 columns. Messages print columns × rows while decode() takes rows
    // first, so the arguments (3, 2) appear as 2×3.
    const ByteVector stream = LosslessJpegWriter{16, 0, 1}.assemble(std::vector<int>(6, 0), 2, 3);
    EXPECT_EQ(LosslessJPEGDecoder::decode(stream, 3, 2).error(),
              LosslessJPEGDecoder::Failure::corrupt("размер 3×2, в DICOM 2×3"));
    EXPECT_EQ(LosslessJPEGDecoder::decode(stream, 0, 0).error(),
              LosslessJPEGDecoder::Failure::corrupt("размер 3×2, в DICOM 0×0"));
}

TEST(LosslessJPEGDecoderTest, IsLosslessJPEGNeedsSof3BeforeOtherFramesAndScans)
{
    // Other segments before SOF3 are skipped, even an APP0 with no payload. The lines below end
    // the search with false: at EOI, at a length running past the end, and at another frame type
    // (C1), although SOF3 follows it.
    EXPECT_TRUE(LosslessJPEGDecoder::isLosslessJPEG(segments({{0xFF, 0xE0, 0x00, 0x02}, dht, sof3})));
    EXPECT_FALSE(LosslessJPEGDecoder::isLosslessJPEG(segments({{0xFF, 0xD9}})));
    EXPECT_FALSE(LosslessJPEGDecoder::isLosslessJPEG(segments({{0xFF, 0xE0, 0x00, 0x09}})));
    EXPECT_FALSE(LosslessJPEGDecoder::isLosslessJPEG(segments({{0xFF, 0xC1, 0x00, 0x02}, sof3})));
}

} // namespace
} // namespace quor::codec
