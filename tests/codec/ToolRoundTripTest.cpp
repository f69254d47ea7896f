// SPDX-License-Identifier: LicenseRef-Quor
// Frames made by independent encoders (DCMTK, GDCM) at test time: our decoders
// must give exactly what went in (lossless) or what the tool's own decoder gives.
#include "codec/JPEGImageDecoder.h"
#include "codec/LosslessJPEGDecoder.h"
#include "codec/OpenJPEG.h"
#include "codec/RLEDecoder.h"

#include "CodecFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <random>

namespace quor::codec {
namespace {

using test::ByteVector;

// Shared by the image makers, the DICOM writer and the decode calls. The two sizes differ, so
// swapped rows and columns would not go unnoticed.
constexpr int rows = 48;
constexpr int columns = 64;

/// A CT-like slice: a disc of "bone" on "soft tissue" with noise, values within
/// `bitsStored` bits, stored in the low bits of 16-bit words (two's complement
/// when signed).
ByteVector ctSlice(int bitsStored, bool isSigned, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 20.0);
    // For 12 bits the range is -2048 to 2047 when signed and 0 to 4095 when unsigned.
    const int low = isSigned ? -(1 << (bitsStored - 1)) : 0;
    const int high = isSigned ? (1 << (bitsStored - 1)) - 1 : (1 << bitsStored) - 1;
    std::vector<std::uint16_t> words;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const double dx = x - columns / 2.0;
            const double dy = y - rows / 2.0;
            // Inside a radius of about 17 pixels the level is 80% of the range, outside it 30%:
            // about 3276 and 1228 for unsigned 12-bit data, before noise.
            double value = low + (high - low) * (dx * dx + dy * dy < 300 ? 0.8 : 0.3) + noise(random);
            // Highest and lowest value side by side force the largest possible difference, 65535
            // to 0 at 16 bits, which noise alone would hardly produce.
            if (x == 3 && y == 3)
                value = high;
            if (x == 4 && y == 3)
                value = low;
            const int clamped = std::clamp(static_cast<int>(value), low, high);
            // The conversion keeps the two's complement bits: -2048 becomes 0xF800, with the sign
            // filling the bits above the stored twelve.
            words.push_back(static_cast<std::uint16_t>(clamped));
        }
    return test::littleEndianWords(words);
}

ByteVector eightBitSlice()
{
    // The sum reaches 252 + 94 + 12 = 358 at most, so the mask wraps it and leaves sharp edges in
    // the gradient. Together with the texture term they give lossy coding something to change.
    ByteVector bytes;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            bytes.push_back(static_cast<std::uint8_t>((x * 4 + y * 2 + (x * y) % 13) & 0xFF));
    return bytes;
}

// Tests write an image with source(), send it through a tool pair with convert(), then run our
// decoder on the compressed frame. GoogleTest builds a new fixture for each test, so files are not
// shared between tests.
class ToolRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() keeps the test body from running. All five tools are required even by
        // tests that use one toolkit.
        if (!test::haveTools({"dcmcjpeg", "dcmdjpeg", "dcmcrle", "dcmdrle", "gdcmconv"}))
            GTEST_SKIP() << "DCMTK or GDCM command-line tools are not installed";
    }

    // The file name is fixed, so a later call in the same test replaces the image. Convert one
    // source before making the next.
    std::filesystem::path source(int bitsAllocated, int bitsStored, bool isSigned, const ByteVector& pixels)
    {
        const auto file = dir / "source.dcm";
        test::writeDicom(file, rows, columns, bitsAllocated, bitsStored, isSigned, pixels);
        return file;
    }

    /// Runs `encode` then `decode` (each "tool options", given input and output
    /// files) and returns the single compressed frame and the reference samples.
    std::pair<ByteVector, ByteVector> convert(const std::filesystem::path& input, const std::string& encode,
                                              const std::string& decode)
    {
        const auto compressed = dir / "compressed.dcm";
        const auto reference = dir / "reference.dcm";
        // Keeps a path with spaces together as one argument on the command line.
        const auto quote = [](const std::filesystem::path& p) { return "'" + p.string() + "'"; };
        // ASSERT macros need a function returning void, so failures are recorded with EXPECT here
        // and the function carries on to the check below.
        EXPECT_TRUE(test::runCommand(encode + " " + quote(input) + " " + quote(compressed))) << encode;
        EXPECT_TRUE(test::runCommand(decode + " " + quote(compressed) + " " + quote(reference))) << decode;
        auto fragments = test::readFragments(compressed);
        auto samples = test::readNativePixels(reference);
        // The whole frame is expected in one fragment. Otherwise the failure is recorded and an
        // empty pair returned, so the caller's own checks on the frame stop the test.
        if (!fragments || fragments->size() != 1 || !samples) {
            ADD_FAILURE() << "no frame or reference samples from " << encode;
            return {};
        }
        return {std::move(fragments->front()), std::move(*samples)};
    }

    quor::test::TempDir dir;
};

TEST_F(ToolRoundTrip, LosslessJpegFromDcmtkIsBitExactForEveryPredictor)
{
    struct Case {
        int bitsStored;
        bool isSigned;
        std::string options;
    };
    // +e1 selects lossless coding with predictor 1 as its own profile, while +el +sv n is general
    // lossless coding with predictor n. Between them the cases cover predictors 1 to 7, signed and
    // unsigned data, and 10, 12 and 16 stored bits.
    const std::vector<Case> cases = {
        {16, false, "+e1"},       {12, false, "+e1"},       {16, true, "+e1"},        {16, false, "+el +sv 1"},
        {16, false, "+el +sv 2"}, {16, false, "+el +sv 3"}, {16, false, "+el +sv 4"}, {16, false, "+el +sv 5"},
        {16, false, "+el +sv 6"}, {16, false, "+el +sv 7"}, {12, true, "+el +sv 7"},  {10, false, "+el +sv 4"},
    };
    for (const Case& c : cases) {
        const ByteVector pixels = ctSlice(c.bitsStored, c.isSigned, static_cast<unsigned>(c.bitsStored));
        const auto [frame, reference] =
            convert(source(16, c.bitsStored, c.isSigned, pixels), "dcmcjpeg " + c.options, "dcmdjpeg");
        ASSERT_TRUE(LosslessJPEGDecoder::isLosslessJPEG(frame)) << c.options;
        const auto decoded = LosslessJPEGDecoder::decode(frame, rows, columns);
        ASSERT_TRUE(decoded) << c.options << ": " << decoded.error().message();
        const ByteVector ours(decoded->bytes().begin(), decoded->bytes().end());
        // The original proves that nothing was lost; the tool's own output is a second witness. If
        // just the reference differs, look at the tool or at how its file is read, not at our
        // decoder.
        EXPECT_EQ(ours, pixels) << c.options << " " << c.bitsStored;
        EXPECT_EQ(ours, reference) << c.options << " " << c.bitsStored;
    }
}

TEST_F(ToolRoundTrip, PointTransformMatchesDcmtksDecoder)
{
    const ByteVector pixels = ctSlice(12, false, 5);
    const auto [frame, reference] = convert(source(16, 12, false, pixels), "dcmcjpeg +el +sv 1 +pt 2", "dcmdjpeg");
    const auto decoded = LosslessJPEGDecoder::decode(frame, rows, columns);
    ASSERT_TRUE(decoded) << decoded.error().message();
    // The point transform drops the two lowest bits, so 1229 comes back as 307 << 2 = 1228. The
    // original pixels cannot be expected, and DCMTK's result is the measure.
    EXPECT_EQ(ByteVector(decoded->bytes().begin(), decoded->bytes().end()), reference);
}

TEST_F(ToolRoundTrip, LosslessJpegFromGdcmIsBitExact)
{
    // Signed 16-bit data includes -32768 and 32767 next to each other, the widest step a sample
    // can take.
    const ByteVector pixels = ctSlice(16, true, 11);
    const auto [frame, reference] = convert(source(16, 16, true, pixels), "gdcmconv --jpeg", "gdcmconv --raw");
    const auto decoded = LosslessJPEGDecoder::decode(frame, rows, columns);
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(ByteVector(decoded->bytes().begin(), decoded->bytes().end()), pixels);
    EXPECT_EQ(ByteVector(decoded->bytes().begin(), decoded->bytes().end()), reference);
}

TEST_F(ToolRoundTrip, RleFromDcmtkAndGdcmIsBitExact)
{
    // Each entry holds the encoder and the decoder command, split at the bar: "dcmcrle|dcmdrle"
    // gives dcmcrle and dcmdrle. GDCM needs options, so both halves are full command beginnings.
    for (const char* tools : {"dcmcrle|dcmdrle", "gdcmconv --rle|gdcmconv --raw"}) {
        const std::string pair = tools;
        const std::string encode = pair.substr(0, pair.find('|'));
        const std::string decode = pair.substr(pair.find('|') + 1);
        const ByteVector pixels = ctSlice(16, false, 21);
        const auto [frame, reference] = convert(source(16, 16, false, pixels), encode, decode);
        const auto decoded = decodeRLEFrame(frame, rows, columns, 16);
        ASSERT_TRUE(decoded) << encode << ": " << decoded.error().message();
        EXPECT_EQ(ByteVector(decoded->bytes().begin(), decoded->bytes().end()), pixels) << encode;
        EXPECT_EQ(ByteVector(decoded->bytes().begin(), decoded->bytes().end()), reference) << encode;
    }
}

TEST_F(ToolRoundTrip, Jpeg2000FromGdcmMatchesReversiblyAndIrreversibly)
{
    // `lossless` decides whether the original pixels must return or must not; the comparison with
    // GDCM's output applies to both.
    struct Case {
        int bitsStored;
        bool isSigned;
        std::string options;
        bool lossless;
    };
    const std::vector<Case> cases = {
        {16, false, "gdcmconv --j2k", true},
        {12, false, "gdcmconv --j2k", true},
        {16, true, "gdcmconv --j2k", true},
        {12, false, "gdcmconv --j2k --lossy -q 30", false},
    };
    for (const Case& c : cases) {
        const ByteVector pixels = ctSlice(c.bitsStored, c.isSigned, 31);
        const auto [frame, reference] =
            convert(source(16, c.bitsStored, c.isSigned, pixels), c.options, "gdcmconv --raw");
        ASSERT_TRUE(OpenJPEG::isJPEG2000(frame)) << c.options;
        const auto decoded = OpenJPEG::decode(frame, rows, columns);
        ASSERT_TRUE(decoded) << c.options << ": " << decoded.error().message();
        const ByteVector ours(decoded->bytes().begin(), decoded->bytes().end());
        if (c.lossless) {
            EXPECT_EQ(ours, pixels) << c.options;
        } else {
            // Guards the case itself: if the options had led to reversible coding, the match with
            // the reference would say nothing about the irreversible path.
            EXPECT_NE(ours, pixels) << "the irreversible transform changed nothing";
        }
        // No tolerance is allowed, not even for the lossy case, so a change in rounding or
        // clamping on our side shows up here.
        EXPECT_EQ(ours, reference) << c.options << " " << c.bitsStored;
    }
}

TEST_F(ToolRoundTrip, BaselineJpegMatchesDcmtksDecoder)
{
    const ByteVector pixels = eightBitSlice();
    const auto [frame, reference] = convert(source(8, 8, false, pixels), "dcmcjpeg +eb +q 75", "dcmdjpeg");
    auto image = JPEGImageDecoder::open(frame);
    ASSERT_TRUE(image) << image.error().message();
    // decodePixels() is compared byte for byte with the reference below, which needs one byte per
    // pixel.
    ASSERT_EQ(image->bitsPerPixel(), 8);
    const auto decoded = image->decodePixels();
    ASSERT_TRUE(decoded) << decoded.error().message();
    // Baseline coding is lossy, so the expected samples come from dcmdjpeg and not from the source
    // image.
    EXPECT_EQ(*decoded, reference);
    EXPECT_NE(*decoded, pixels); // quality 75 does change some samples
}

TEST_F(ToolRoundTrip, TwelveBitExtendedJpegIsRefusedWithItsPrecision)
{
    const ByteVector pixels = ctSlice(12, false, 41);
    // +ee selects the extended sequential process, which allows 12-bit samples. It is a DCT
    // process, so the lossless decoder must not claim the frame.
    const auto [frame, reference] = convert(source(16, 12, false, pixels), "dcmcjpeg +ee", "dcmdjpeg");
    EXPECT_FALSE(LosslessJPEGDecoder::isLosslessJPEG(frame));
    const auto image = JPEGImageDecoder::open(frame);
    ASSERT_FALSE(image);
    // open() already refuses the frame, before any pixels are decoded, and the error carries the
    // precision found so that a caller can report it.
    EXPECT_EQ(image.error().kind, JPEGImageDecoder::Failure::Kind::unsupportedPrecision);
    EXPECT_EQ(image.error().precision, 12);
}

} // namespace
} // namespace quor::codec
