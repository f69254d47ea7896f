// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/FrameDecoder.h"

#include "core/Parallel.h"
#include "dicom/DicomFile.h"
#include "dicom/SliceDecodeFailureCounter.h"
#include "dicom/TransferSyntax.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quor::dicom {
namespace {

using ByteVector = std::vector<std::uint8_t>;
using Kind = JpegDecodeError::Kind;

ByteVector fixture(const char* name)
{
    // Binary mode keeps the codestream intact. A file that cannot be opened gives an empty vector,
    // not an error at this point.
    std::ifstream in(std::string(QUOR_TEST_DATA_DIR) + "/codec/" + name, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), {});
}

/// An 8-bit grey baseline JPEG made with libjpeg at quality 100.
ByteVector baselineJpeg(int width, int height, std::uint8_t value)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager must be set before the compressor is created, because creation can already
    // report an error through it. Both structures have to live until the compressor is destroyed.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output itself and stores its address and size in these two variables,
    // which therefore must stay in scope until compression has finished.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on the input colour space, so that is set first. They also reset the
    // quantisation tables, so the quality has to follow them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    ByteVector row(static_cast<std::size_t>(width), value);
    // jpeg_write_scanlines advances next_scanline, which ends the loop. One row buffer serves the
    // whole image because the rows are identical.
    while (info.next_scanline < info.image_height) {
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The size is final only after jpeg_finish_compress. Destroying the compressor does not
    // release the memory buffer, so the bytes are copied out and the buffer is freed here.
    ByteVector out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

/// A lossless JPEG of `components` components, 2 x 2, predictor 1, whose data
/// are the codes in `data` (table: 17 five-bit codes, category = code).
ByteVector losslessJpeg(std::uint8_t components, const ByteVector& data)
{
    // Start of image, then the lossless frame header FFC3. Its length counts 8 fixed bytes and 3
    // for each component, so 11 for one component. Precision 16, height 2 and width 2 follow.
    ByteVector out = {0xFF, 0xD8, 0xFF, 0xC3, 0x00, static_cast<std::uint8_t>(8 + 3 * components),
                      16,   0,    2,    0,    2,    components};
    for (std::uint8_t c = 1; c <= components; ++c)
        out.insert(out.end(), {c, 0x11, 0});
    // The table segment length of 36 is the length field itself (2), the table id with sixteen
    // code counts (17) and the symbols (17).
    out.insert(out.end(), {0xFF, 0xC4, 0x00, 2 + 17 + 17, 0x00});
    // Seventeen codes of five bits run from 00000 to 10000, which leaves 11111 unassigned. The
    // corrupt streams in the tests depend on that gap.
    for (int length = 1; length <= 16; ++length)
        out.push_back(length == 5 ? 17 : 0);
    for (std::uint8_t symbol = 0; symbol <= 16; ++symbol)
        out.push_back(symbol);
    // The scan header names component 1 only, table 0 and predictor 1, whatever number of
    // components the frame header declares.
    out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x00, 1, 0, 0});
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Four samples of difference 0: codes 00000 x 4, padded with ones.
const ByteVector fourZeroDifferences = {0x00, 0x00, 0x0F};

TEST(FrameDecoderTest, LosslessJpegIsDecodedByTheOwnDecoder)
{
    // With 16-bit precision the first prediction is 2 to the power 15, so 32768. Differences of
    // zero carry it to the other three samples, and four samples of two bytes make 8 bytes.
    const auto decoded = decodeCompressedFrame(losslessJpeg(1, fourZeroDifferences), 2, 2, 16);
    ASSERT_TRUE(decoded) << decoded.error().message();
    ASSERT_EQ(decoded->byteCount(), 8u);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(decoded->word(k), 32768); // the initial prediction, unchanged
}

TEST(FrameDecoderTest, OnlyUnsupportedStreamsMoveOnToTheNextDecoder)
{
    // Two components: the own decoder declines, OpenJPEG does not know it, and
    // libjpeg has no lossless process either.
    const auto twoComponents = decodeCompressedFrame(losslessJpeg(2, fourZeroDifferences), 2, 2, 16);
    ASSERT_FALSE(twoComponents);
    EXPECT_EQ(twoComponents.error(), FrameDecodeError(JpegDecodeError::of(Kind::noImage)));
    EXPECT_EQ(twoComponents.error().message(), "Источник изображения пуст");

    // A corrupt Huffman code ends the frame in the lossless decoder.
    const auto corrupt = decodeCompressedFrame(losslessJpeg(1, {0xF8, 0x00, 0x00}), 2, 2, 16);
    // 0xF8 starts with the bits 11111, a code the table does not assign. The error is the lossless
    // decoder's own, which shows that no later decoder was tried and replaced it.
    ASSERT_FALSE(corrupt);
    EXPECT_EQ(corrupt.error(),
              FrameDecodeError(codec::LosslessJPEGDecoder::Failure::corrupt("неизвестный код Хаффмана")));
    EXPECT_EQ(corrupt.error().message(), "Не удалось декодировать кадр JPEG без потерь: неизвестный код Хаффмана");

    // A colour JPEG 2000 frame: OpenJPEG declines the component count and the
    // platform decoder does not recognise the codestream.
    const auto colour = decodeCompressedFrame(fixture("rgb8-8x8.j2k"), 8, 8, 8);
    ASSERT_FALSE(colour);
    EXPECT_EQ(colour.error().message(), "Системный декодер не распознал данные как изображение");

    // A JPEG 2000 frame of another size is corrupt, not passed on.
    const auto wrongSize = decodeCompressedFrame(fixture("grey12-16x16.j2k"), 8, 8, 16);
    ASSERT_FALSE(wrongSize);
    // The failure has to come from the JPEG 2000 decoder itself. Had the frame been passed on, the
    // error would carry the type of a later decoder.
    ASSERT_NE(wrongSize.error().as<codec::OpenJPEG::Failure>(), nullptr);
    EXPECT_EQ(wrongSize.error().message(), "Не удалось декодировать кадр JPEG 2000: размер 16×16, в DICOM 8×8");
}

TEST(FrameDecoderTest, TwelveBitJpeg2000NeverReachesTheEightBitCheck)
{
    const auto decoded = decodeCompressedFrame(fixture("grey12-16x16.j2k"), 16, 16, 16);
    ASSERT_TRUE(decoded) << decoded.error().message();
    // The pattern gives 256 different values from 0 to 4095, for example 17 * 16 + 1 = 273 at
    // index 17. A decoder that kept only 8 bits could not reproduce them.
    for (std::size_t k = 0; k < 256; ++k)
        ASSERT_EQ(decoded->word(k), (k * 16 + k / 16) % 4096) << k;
}

TEST(FrameDecoderTest, BaselineJpegThroughThePlatformDecoder)
{
    const ByteVector jpeg = baselineJpeg(16, 8, 200);
    // The helper takes width before height, the decoder rows before columns, so 16 x 8 turns into
    // 8, 16 here. The 8-bit samples come back widened to 16-bit words with their values unscaled.
    const auto eightBit = decodeCompressedFrame(jpeg, 8, 16, 8);
    ASSERT_TRUE(eightBit) << eightBit.error().message();
    ASSERT_EQ(eightBit->byteCount(), 16u * 8u * 2u);
    for (std::size_t k = 0; k < 128; ++k)
        ASSERT_EQ(eightBit->word(k), 200);

    // The same stream is refused when the series claims 16 bits: returning 8-bit samples would
    // hide the lost precision.
    EXPECT_EQ(decodeCompressedFrame(jpeg, 8, 16, 16).error().message(),
              "JPEG глубже 8 бит декодирован системным декодером только в 8 бит");
    EXPECT_TRUE(decodeCompressedFrame(jpeg, 8, 16, 16).error().isPrecisionLost());
    // Both sizes are in bytes at 8 bits per sample: 4 * 4 = 16 expected, 16 * 8 = 128 decoded.
    EXPECT_EQ(decodeCompressedFrame(jpeg, 4, 4, 8).error().message(),
              "Размер декодированных данных не совпадает: ожидалось 16, получено 128");
}

TEST(FrameDecoderTest, TwelveBitExtendedJpegIsPrecisionLost)
{
    ByteVector jpeg = baselineJpeg(8, 8, 50);
    // Finds the baseline frame header FFC0 and rewrites it as extended sequential, FFC1. The
    // precision byte comes after the two marker bytes and two length bytes, hence the offset 4.
    // The search stops at the first match, so the scan data stay as they are.
    for (std::size_t i = 0; i + 4 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 1] = 0xC1;
            jpeg[i + 4] = 12;
            break;
        }
    const auto result = decodeCompressedFrame(jpeg, 8, 8, 16);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().isPrecisionLost());
}

TEST(FrameDecoderTest, EntryCheckAndUnknownData)
{
    // The stream itself is a good JPEG, so the refusal comes from the requested depth of 12 bits,
    // which is checked on entry.
    const auto twelve = decodeCompressedFrame(baselineJpeg(8, 8, 1), 8, 8, 12);
    ASSERT_FALSE(twelve);
    EXPECT_EQ(twelve.error().message(), "Неожиданный формат пикселей: 12 bits/component, 12 bits/pixel, 1 каналов");

    EXPECT_EQ(decodeCompressedFrame(ByteVector{1, 2, 3}, 1, 1, 16).error().message(),
              "Системный декодер не распознал данные как изображение");
    EXPECT_EQ(decodeCompressedFrame(ByteVector{}, 1, 1, 16).error().message(),
              "Системный декодер не распознал данные как изображение");
    const ByteVector whole = baselineJpeg(64, 64, 9);
    // Guards the iterator arithmetic below, which needs at least 10 bytes to cut off.
    ASSERT_GT(whole.size(), 100u);
    // The headers are intact, so the data are recognised as an image and the failure shows up only
    // when the pixels are fetched. The message therefore differs from the one for unknown data.
    const ByteVector truncated(whole.begin(), whole.end() - 10); // EOI and the end of the scan
    EXPECT_EQ(decodeCompressedFrame(truncated, 64, 64, 8).error().message(), "Не удалось получить bytes из изображения");
}

TEST(FrameDecoderTest, PlatformRasterChecksRunInOrder)
{
    // 8-bit colour in a 16-bit series: precision first.
    EXPECT_EQ(checkPlatformRaster({512, 512, 8, 24, 1536, false}, 512, 512, 16),
              JpegDecodeError::of(Kind::precisionLost));
    // The depth per component is right this time, so the next check applies: 48 bits per pixel at
    // 16 bits per component mean 3 channels.
    EXPECT_EQ(checkPlatformRaster({512, 512, 16, 48, 3072, false}, 512, 512, 16),
              JpegDecodeError::unexpectedPixelFormat(16, 48, 3));
    // The size check comes last and counts bytes: 256 * 256 * 2 = 131072 expected, 512 * 512 * 2 =
    // 524288 present.
    const auto mismatch = checkPlatformRaster({512, 512, 16, 16, 1024, false}, 256, 256, 16);
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->message(), "Размер декодированных данных не совпадает: ожидалось 131072, получено 524288");
    // An empty result means the raster is accepted. The raster gives width before height, while
    // the arguments give rows before columns.
    EXPECT_FALSE(checkPlatformRaster({4, 2, 16, 16, 8, false}, 2, 4, 16));
}

TEST(FrameDecoderTest, SixteenBitRastersArePackedAndTurnedLittleEndian)
{
    // Two rows of two big-endian samples, each row padded to 6 bytes.
    const ByteVector pixels = {0x12, 0x34, 0xAB, 0xCD, 0xEE, 0xEE, 0x00, 0x01, 0xFF, 0x00, 0xEE, 0xEE};
    // The row stride is 6 bytes, of which 4 hold samples, so the EE padding must not reach the
    // output. The flag marks the samples as big-endian, and 12 34 becomes the word 0x1234.
    const auto samples = samplesFromPlatformRaster({2, 2, 16, 16, 6, true}, pixels, 2, 2);
    ASSERT_TRUE(samples);
    EXPECT_EQ((std::vector<std::uint16_t>{samples->word(0), samples->word(1), samples->word(2), samples->word(3)}),
              (std::vector<std::uint16_t>{0x1234, 0xABCD, 0x0001, 0xFF00}));

    const auto little = samplesFromPlatformRaster({2, 2, 16, 16, 6, false}, pixels, 2, 2);
    ASSERT_TRUE(little);
    EXPECT_EQ(little->word(0), 0x3412);

    // A pixel buffer shorter than its raster is refused, never over-read.
    const ByteVector shortPixels(pixels.begin(), pixels.begin() + 9);
    // Even without padding behind the last row, 6 + 4 = 10 bytes are needed, and only 9 are there.
    EXPECT_EQ(samplesFromPlatformRaster({2, 2, 16, 16, 6, true}, shortPixels, 2, 2).error(),
              JpegDecodeError::of(Kind::dataProviderFailed));
    EXPECT_FALSE(samplesFromPlatformRaster({2, 2, 16, 16, 6, true}, {}, 2, 2));
}

TEST(SliceDecodeFailureCounterTest, CountsFailuresAndRemembersPrecisionLoss)
{
    SliceDecodeFailureCounter counter;
    EXPECT_EQ(counter.state(), (SliceDecodeFailureCounter::State{0, false}));
    // A size mismatch raises the count but not the flag; the precision loss after it does both.
    counter.recordFailure(FrameDecodeError(JpegDecodeError::sizeMismatch(1, 2)));
    counter.recordFailure(FrameDecodeError(JpegDecodeError::of(Kind::precisionLost)));
    EXPECT_EQ(counter.state(), (SliceDecodeFailureCounter::State{2, true}));
    counter.recordFailure(false);
    // The flag is sticky: a later failure without precision loss does not clear it.
    EXPECT_TRUE(counter.precisionLost());

    SliceDecodeFailureCounter other;
    other.recordFailure(FrameDecodeError(JpegDecodeError::of(Kind::noImage)));
    EXPECT_EQ(other.state(), (SliceDecodeFailureCounter::State{1, false}));
}

TEST(SliceDecodeFailureCounterTest, ParallelDecodersLoseNoCount)
{
    const auto counter = std::make_shared<SliceDecodeFailureCounter>();
    const ByteVector garbage = {0xFF, 0xD8, 0x00};
    core::parallelFor(0, 400, [&](std::size_t i) {
        // The start marker alone is not an image, so all 400 calls fail. A single iteration
        // reports precision loss, and its flag must survive the failures that other threads record
        // around the same time, in whatever order they finish.
        if (!decodeCompressedFrame(garbage, 4, 4, 16))
            counter->recordFailure(i == 399);
    });
    EXPECT_EQ(counter->state(), (SliceDecodeFailureCounter::State{400, true}));
}

DicomFile compressedFile(std::string transferSyntax, std::optional<std::vector<core::ByteBuffer>> frames,
                         core::ByteBuffer first, int rows, int columns, std::int64_t frameCount, bool compressed = true)
{
    // Only the fields these tests need are filled in. Without a frame list the data lie in the
    // first buffer as one frame, and the declared frame count may differ from the length of the
    // list.
    DicomMetadata metadata;
    metadata.pixelFormat.rows = rows;
    metadata.pixelFormat.columns = columns;
    metadata.pixelFormat.bitsAllocated = 16;
    metadata.numberOfFrames = frameCount;
    return DicomFile("/tmp/frame.dcm", metadata, std::move(first), std::move(frames), compressed,
                     std::move(transferSyntax));
}

TEST(FrameDecoderTest, FramesOfAFileGoToTheDecoderTheirSyntaxCallsFor)
{
    // RLE: 2 x 2 of words 1..4.
    ByteVector rle(64, 0);
    // The 64-byte RLE header holds little-endian 32-bit numbers: two segments, the first at offset
    // 64, the second at 66. The other bytes are zero, so setting the low ones is enough.
    rle[0] = 2;
    rle[4] = 64;
    rle[8] = 66;
    // 0xFD is -3 as a signed byte and repeats the next byte 4 times, giving the four high bytes 0.
    // 0x03 copies the next 4 bytes, the low bytes 1 to 4. Together they form the words 1 to 4.
    rle.insert(rle.end(), {0xFD, 0x00, 0x03, 1, 2, 3, 4});
    const DicomFile rleFile = compressedFile(std::string(TransferSyntaxUID::rleLossless), std::nullopt,
                                             core::ByteBuffer::copyOf(rle), 2, 2, 1);
    const auto rleFrame = decodeFrame(rleFile, 0);
    ASSERT_TRUE(rleFrame) << rleFrame.error().message();
    EXPECT_EQ(rleFrame->word(3), 4);
    // The same bytes under a JPEG syntax are nothing any decoder knows.
    const DicomFile misnamed = compressedFile(std::string(TransferSyntaxUID::jpegLossless), std::nullopt,
                                              core::ByteBuffer::copyOf(rle), 2, 2, 1);
    EXPECT_FALSE(decodeFrame(misnamed, 0));

    const auto lossless = core::ByteBuffer::copyOf(losslessJpeg(1, fourZeroDifferences));
    const auto broken = core::ByteBuffer::copyOf(losslessJpeg(1, {0xF8, 0, 0}));
    // Four frames are declared but three are supplied. The broken one in the middle must not
    // affect its neighbours, since frames are decoded independently.
    const DicomFile multi =
        compressedFile(std::string(TransferSyntaxUID::jpegLosslessFirstOrder),
                       std::vector<core::ByteBuffer>{lossless, broken, lossless}, lossless, 2, 2, 4);
    EXPECT_TRUE(decodeFrame(multi, 0));
    EXPECT_FALSE(decodeFrame(multi, 1));
    EXPECT_TRUE(decodeFrame(multi, 2));
    const auto missing = decodeFrame(multi, 3);
    ASSERT_FALSE(missing);
    // Index 3 lies within the declared count but has no data, so the error names 3 frames found
    // out of 4 instead of reading past the list.
    EXPECT_EQ(missing.error(), FrameDecodeError(DicomError::truncatedPixelData(3, 4)));

    const DicomFile native = compressedFile(std::string(TransferSyntaxUID::explicitVRLittleEndian), std::nullopt,
                                            core::ByteBuffer::copyOf(ByteVector(8, 0)), 2, 2, 1, false);
    ASSERT_FALSE(decodeFrame(native, 0));
    // The pixel data have the right size, 2 * 2 * 2 = 8 bytes, but are not compressed, and
    // decodeFrame refuses such a file. The assertion above makes sure there is an error to look
    // into.
    EXPECT_EQ(decodeFrame(native, 0).error().as<DicomError>()->kind(), DicomError::Kind::invalidPixelData);
}

} // namespace
} // namespace quor::dicom
