// SPDX-License-Identifier: LicenseRef-Quor
#include "codec/OpenJPEG.h"

#include "Jpeg2000Writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace quor::codec {
namespace {

using Failure = OpenJPEG::Failure;
using test::Jpeg2000Writer;

// Values run from `first` to at most first + modulo - 1, so callers choose these to fit the
// precision: ramp(24, 10, 9, 200) peaks at 10 + 198 = 208, within 8 bits. The product is 64-bit so
// that a long ramp cannot overflow before the modulo.
std::vector<std::int32_t> ramp(std::size_t count, std::int32_t first, std::int32_t step, std::int32_t modulo)
{
    std::vector<std::int32_t> out(count);
    for (std::size_t k = 0; k < count; ++k)
        out[k] = first + static_cast<std::int32_t>((static_cast<std::int64_t>(k) * step) % modulo);
    return out;
}

TEST(OpenJPEGTest, RecognisesCodestreamAndJp2ByTheirFirstBytes)
{
    const std::vector<std::uint8_t> codestream = {0xFF, 0x4F, 0xFF, 0x51, 0x00};
    std::vector<std::uint8_t> jp2 = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    EXPECT_TRUE(OpenJPEG::isJPEG2000(codestream));
    EXPECT_TRUE(OpenJPEG::isJPEG2000(jp2));
    // The JP2 signature is 12 bytes long. With 11 left it must not match, and the decode() call at
    // the end of the test gets this shortened copy.
    jp2.pop_back();
    EXPECT_FALSE(OpenJPEG::isJPEG2000(jp2));
    EXPECT_FALSE(OpenJPEG::isJPEG2000(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xC3}));
    EXPECT_EQ(OpenJPEG::decode({}, 1, 1).error(), Failure::notJPEG2000());
    EXPECT_EQ(OpenJPEG::decode(jp2, 1, 1).error(), Failure::notJPEG2000());
}

TEST(OpenJPEGTest, DecodesTwelveBitUnsignedCodestream)
{
    const Jpeg2000Writer writer{512, 512, 1, 12};
    // 7 has no common factor with 4096, so the ramp passes through all 12-bit values, many times
    // over in 262144 samples.
    const auto samples = ramp(512 * 512, 0, 7, 4096);
    const auto stream = writer.encode(samples);
    ASSERT_FALSE(stream.empty());
    const auto decoded = OpenJPEG::decode(stream, 512, 512);
    ASSERT_TRUE(decoded) << decoded.error().message();
    ASSERT_EQ(decoded->byteCount(), 524288u);
    std::uint16_t largest = 0;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        ASSERT_EQ(decoded->word(k), samples[k]) << k;
        largest = std::max(largest, decoded->word(k));
    }
    // Words keep the 12-bit scale: the peak stays 4095 and is not stretched to 65535.
    EXPECT_EQ(largest, 4095);
}

TEST(OpenJPEGTest, SignedSamplesComeOutAsTwosComplementAndJp2Decodes)
{
    Jpeg2000Writer writer{8, 4, 1, 16, true};
    writer.jp2 = true;
    std::vector<std::int32_t> samples(32, -1000);
    samples[5] = 32767;
    samples[6] = -32768;
    // The writer takes width before height, but decode() takes rows before columns, hence 8, 4
    // above and 4, 8 here.
    const auto decoded = OpenJPEG::decode(writer.encode(samples), 4, 8);
    ASSERT_TRUE(decoded) << decoded.error().message();
    // -1000 is stored as 65536 - 1000 = 64536 = 0xFC18.
    EXPECT_EQ(decoded->word(0), 0xFC18);
    EXPECT_EQ(decoded->word(5), 0x7FFF);
    EXPECT_EQ(decoded->word(6), 0x8000);
}

TEST(OpenJPEGTest, ThreeComponentsComeOutPlanar)
{
    const Jpeg2000Writer writer{4, 2, 3, 8};
    const auto samples = ramp(24, 10, 9, 200);
    // The caller has to ask for three components; the default is one. The output keeps the
    // writer's order, all 8 samples of a component before the next, so indices match directly.
    const auto decoded = OpenJPEG::decode(writer.encode(samples), 2, 4, 3);
    ASSERT_TRUE(decoded) << decoded.error().message();
    ASSERT_EQ(decoded->sampleCount(), 24u);
    for (std::size_t k = 0; k < samples.size(); ++k)
        EXPECT_EQ(decoded->word(k), samples[k]);
}

TEST(OpenJPEGTest, RefusesImagesOutsideWhatTheCallerExpects)
{
    const auto grey = Jpeg2000Writer{512, 512, 1, 12}.encode(ramp(512 * 512, 0, 3, 4096));
    EXPECT_EQ(OpenJPEG::decode(grey, 256, 256).error(), Failure::corrupt("размер 512×512, в DICOM 256×256"));
    // A zero dimension has its own message, columns × rows × components, instead of the mismatch
    // text above.
    EXPECT_EQ(OpenJPEG::decode(grey, 0, 256).error(), Failure::corrupt("размер 256×0×1"));

    const auto colour = Jpeg2000Writer{16, 16, 3, 8}.encode(ramp(3 * 256, 0, 1, 256));
    EXPECT_EQ(OpenJPEG::decode(colour, 16, 16).error(), Failure::unsupported("компонент: 3"));

    Jpeg2000Writer subsampled{16, 16, 3, 8};
    subsampled.subsampling = 2;
    // With subsampling 2 the first component has 256 samples and the other two 8 x 8 = 64 each, so
    // the input is 384 samples long.
    const auto chroma = subsampled.encode(ramp(256 + 2 * 64, 0, 1, 256));
    ASSERT_FALSE(chroma.empty());
    EXPECT_EQ(OpenJPEG::decode(chroma, 16, 16, 3).error(), Failure::unsupported("субдискретизация 2×2"));
}

TEST(OpenJPEGTest, ForgedSizeIsRefusedBeforeOpenJpegSetsItUp)
{
    // Found by fuzzing: a three-component codestream declaring 8 x 262152 samples
    // kept OpenJPEG busy for seconds inside header reading.
    std::ifstream in(std::string(QUOR_TEST_DATA_DIR) + "/codec/j2k-tall-siz.j2k", std::ios::binary);
    const std::vector<std::uint8_t> stream(std::istreambuf_iterator<char>(in), {});
    // A missing file would read as an empty vector and fail below as not JPEG 2000, so this points
    // at the test data first.
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(OpenJPEG::decode(stream, 8, 8, 3).error(), Failure::corrupt("размер 8×262152, в DICOM 8×8"));
    // Size and component count are both wrong here, and the component count is the one reported.
    EXPECT_EQ(OpenJPEG::decode(stream, 8, 8).error(), Failure::unsupported("компонент: 3"));
}

TEST(OpenJPEGTest, TruncatedAndDamagedStreamsAreCorrupt)
{
    const auto stream = Jpeg2000Writer{64, 64, 1, 16}.encode(ramp(64 * 64, 0, 977, 65536));
    ASSERT_GT(stream.size(), 200u);

    // 20 bytes keep the leading markers, so the stream is still recognised, but end inside the SIZ
    // segment, which takes more than 40 bytes. The failure must therefore come from header
    // reading.
    const std::vector<std::uint8_t> header(stream.begin(), stream.begin() + 20);
    const auto noHeader = OpenJPEG::decode(header, 64, 64);
    ASSERT_FALSE(noHeader);
    EXPECT_EQ(noHeader.error().kind, Failure::Kind::corrupt);
    EXPECT_TRUE(noHeader.error().detail.starts_with("заголовок JPEG 2000")) << noHeader.error().detail;

    // Half of the stream keeps the header readable, so the error has to name the data instead.
    const std::vector<std::uint8_t> cut(stream.begin(),
                                        stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));
    const auto shortData = OpenJPEG::decode(cut, 64, 64);
    ASSERT_FALSE(shortData);
    EXPECT_EQ(shortData.error().kind, Failure::Kind::corrupt);
    const std::string& detail = shortData.error().detail;
    EXPECT_TRUE(detail == "данные JPEG 2000" || detail.starts_with("данные JPEG 2000: ")) << detail;
    // OpenJPEG's own messages end with a newline; any text after the colon must come without one.
    EXPECT_EQ(detail.find('\n'), std::string::npos);
}

} // namespace
} // namespace quor::codec
