// SPDX-License-Identifier: LicenseRef-Quor
// Reading radiographs from files and sensor frames, and their display orientation.
#include "xraymode/XRayImage.h"

#include "XRayTestSupport.h"
#include "support/PngExif.h"
#include "support/TempDir.h"
#include "xray/XRayDICOM.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageWriter>

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

namespace quor::xraymode {
namespace {

using test::writeImage;

// Follows a radiograph from its source, a file or a sensor frame, to the picture shown and
// exported. The loading tests write small files into a temporary folder, load them and compare the
// preview, the thumbnail, the source kind and the bytes kept. The orientation and rendering tests
// then check that turns and mirror agree with the EXIF numbering, and that rendering keeps size
// and transparency right. This message is what a refused picture file gives; a missing file and a
// bad DICOM must answer with something else.
const std::string kUnsupportedText = "Не удалось прочитать снимок. Выберите DICOM, TIFF, PNG или JPEG.";

// Passes no title, so the image takes its title from the file name. The result has to be tested
// before its value or error is read, since reading the wrong side of a std::expected is undefined.
std::expected<XRayImage, XRayLoadError> load(const std::filesystem::path& file)
{
    return XRayImage::loadFile(file, core::Uuid::random(), std::nullopt, xrayNow());
}

TEST(XRayImageLoad, RefusesWhatIsNotOneReadableRasterWithinTheBounds)
{
    quor::test::TempDir dir;
    const auto empty = dir.write("empty.png", "");
    const auto bitmap = writeImage(dir / "a.bmp", test::grayPicture(8, 8), "BMP"); // decodable, but not accepted
    // The refusal here is for the page count: a file must hold exactly one picture.
    const auto twoPages = test::writeTwoPageTiff(dir / "x.tiff");
    // 4001 x 4000 is one column more than the 4000 x 4000 picture that the next test loads, so the
    // two tests hold the size bound from both sides.
    const auto wide = writeImage(dir / "wide.png", QImage(4001, 4000, QImage::Format_Grayscale8), "PNG");
    std::filesystem::path oversize = dir / "big.png";
    {
        // Seeking to offset 67,108,864 and putting one byte gives a file of 67,108,865 bytes
        // without writing the rest. The inner block closes the stream, so the file has its full
        // length before it is loaded.
        std::ofstream out(oversize, std::ios::binary);
        out.seekp((64LL << 20), std::ios::beg); // 64 MiB + 1 bytes
        out.put('x');
    }
    for (const auto& file : {empty, bitmap, twoPages, wide, oversize}) {
        SCOPED_TRACE(file.filename().string());
        const auto image = load(file);
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().message, kUnsupportedText);
    }
    const auto missing = load(dir / "missing.png");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message, kUnsupportedText); // the system's own reason
}

TEST(XRayImageLoad, APictureOfTheLargestSizeLoadsWithItsNameAsTitleAndASmallThumbnail)
{
    quor::test::TempDir dir;
    const auto file = writeImage(dir / "Снимок 12.png", QImage(4000, 4000, QImage::Format_Grayscale8), "PNG");
    const auto image = load(file);
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->title, "Снимок 12");
    EXPECT_EQ(image->preview.size(), QSize(4000, 4000));
    // The bound applies to the longer side, so a tall film and a wide one are both held to 160.
    EXPECT_LE(std::max(image->thumbnail.width(), image->thumbnail.height()), 160);
    // A picture from a file has one view only; the second, unprocessed view comes with sensor
    // frames.
    EXPECT_FALSE(image->originalPreview);
    EXPECT_EQ(image->sourceKind(), xray::XRayLibraryEntry::Source::png);
    // The source is the file as it stood on disk, not the decoded raster, which would be
    // 16,000,000 bytes here.
    EXPECT_EQ(image->sourceBytes().size(), std::filesystem::file_size(file));
    // An empty std::string makes an optional that holds a value, which is different from the
    // std::nullopt that load() passes.
    const auto titled = XRayImage::loadFile(file, core::Uuid::random(), std::string(), xrayNow());
    ASSERT_TRUE(titled);
    EXPECT_EQ(titled->title, ""); // a given title, even empty, wins
}

TEST(XRayImageLoad, SixteenBitGreyTiffIsStretchedAndAUniformOneKeptAsItIs)
{
    quor::test::TempDir dir;
    // The lowest sample maps to 0 and the highest to 255. The middle one gives (2000 - 1000) /
    // (3000 - 1000) * 255 = 127.5, cut to 127.
    const auto stretched = load(test::writeGray16Tiff(dir / "ramp.tiff", 3, 1, {1000, 2000, 3000}));
    ASSERT_TRUE(stretched) << stretched.error().message;
    ASSERT_EQ(stretched->preview.format(), QImage::Format_Grayscale8);
    const uchar* row = stretched->preview.constScanLine(0);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[1], 127);
    EXPECT_EQ(row[2], 255);
    // At 3 x 1 the picture is already within the thumbnail bound, so it is neither shrunk nor
    // enlarged.
    EXPECT_EQ(stretched->thumbnail, stretched->preview);
    EXPECT_EQ(stretched->sourceKind(), xray::XRayLibraryEntry::Source::tiff);

    // With all samples equal the range is 0 and there is nothing to stretch over; the picture
    // keeps its 16-bit format instead of becoming 8-bit.
    const auto uniform = load(test::writeGray16Tiff(dir / "flat.tiff", 2, 2, {500, 500, 500, 500}));
    ASSERT_TRUE(uniform);
    EXPECT_EQ(uniform->preview.format(), QImage::Format_Grayscale16);
}

TEST(XRayImageLoad, JpegOrientationTurnsThePreviewUpright)
{
    quor::test::TempDir dir;
    QImageWriter writer(QString::fromStdString((dir / "turned.jpg").string()), "JPEG");
    // For JPEG the writer records the turn as metadata and leaves the pixels alone, so the file
    // holds a 40 x 20 raster and the loader has to do the turning.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(test::grayPicture(40, 20)));
    const auto image = load(dir / "turned.jpg");
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->preview.size(), QSize(20, 40));
    EXPECT_EQ(image->sourceKind(), xray::XRayLibraryEntry::Source::jpeg);
}

/// A PNG film whose eXIf chunk says how it stands, 8-bit or 16-bit grey: shown upright
/// (Qt's decoder reads no eXIf), the 16-bit one still stretched, the file kept as written.
TEST(XRayImageLoad, PngOrientationTurnsThePreviewUpright)
{
    quor::test::TempDir dir;
    // Encodes the picture, inserts the orientation block and returns both the path and the exact
    // bytes written, so that a test can compare them with what the image keeps. The temporary
    // stream closes at the end of its statement, before any load.
    const auto pngWith = [&](const QImage& picture, int orientation, const char* name) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(picture.save(&buffer, "PNG"));
        const std::string file = quor::test::pngWithExif(png.toStdString(), quor::test::exifOrientationBlock(orientation));
        std::ofstream(dir / name, std::ios::binary) << file;
        return std::pair{dir / name, file};
    };

    QImage corner(40, 20, QImage::Format_Grayscale8);
    corner.fill(10);
    for (int y = 0; y < 6; ++y)
        std::memset(corner.scanLine(y), 250, 6); // the block top-left
    // Orientation 6 sends (x, y) of the 40 x 20 raster to (19 - y, x). The bright 6 x 6 block
    // lands on columns 14 to 19 and rows 0 to 5, so (17, 2) is bright and (2, 2) is background.
    const auto [turnedFile, turnedBytes] = pngWith(corner, 6, "turned.png");
    const auto turned = load(turnedFile);
    ASSERT_TRUE(turned) << turned.error().message;
    ASSERT_EQ(turned->preview.size(), QSize(20, 40));
    EXPECT_GT(qGray(turned->preview.pixel(17, 2)), 200) << "a quarter clockwise: the block top-right";
    EXPECT_LT(qGray(turned->preview.pixel(2, 2)), 50);
    EXPECT_LT(turned->thumbnail.width(), turned->thumbnail.height());
    const auto* origin = std::get_if<XRayFileOrigin>(&turned->origin);
    ASSERT_TRUE(origin && origin->bytes);
    // Turning affects only the preview: the origin still holds the written bytes, orientation
    // block included.
    EXPECT_EQ(std::string(origin->bytes->begin(), origin->bytes->end()), turnedBytes);

    QImage ramp(3, 1, QImage::Format_Grayscale16);
    auto* samples = reinterpret_cast<std::uint16_t*>(ramp.scanLine(0));
    samples[0] = 1000;
    samples[1] = 2000;
    samples[2] = 3000;
    // Orientation 5 swaps rows and columns, so the row 1000, 2000, 3000 becomes a column in the
    // same order, from the top down. The 8-bit values show that the stretch still takes place on a
    // turned 16-bit picture.
    const auto transposed = load(pngWith(ramp, 5, "ramp.png").first);
    ASSERT_TRUE(transposed) << transposed.error().message;
    ASSERT_EQ(transposed->preview.size(), QSize(1, 3));
    ASSERT_EQ(transposed->preview.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(transposed->preview.constScanLine(0)[0], 0);
    EXPECT_EQ(transposed->preview.constScanLine(1)[0], 127);
    EXPECT_EQ(transposed->preview.constScanLine(2)[0], 255);
}

TEST(XRayImageLoad, DicomIsRecognisedByNameOrMarkerAndItsReaderSpeaksForItself)
{
    quor::test::TempDir dir;
    // The .dcm name alone sends this file to the DICOM reader. Its 300 bytes are longer than the
    // 128-byte preamble and 4-byte marker of DICOM, so it is the content that fails, not a short
    // length.
    const auto notDicom = dir.write("scan.dcm", std::string(300, 'x'));
    const auto image = load(notDicom);
    ASSERT_FALSE(image);
    EXPECT_NE(image.error().message, kUnsupportedText);

    std::vector<std::uint16_t> samples(xray::XRayDICOM::frameSampleCount);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint16_t>(i % 4000);
    const auto bytes = xray::XRayDICOM::fileData(samples, core::Uuid::random(), {}, nullptr);
    ASSERT_TRUE(bytes);
    // The reverse case: a valid DICOM file under a .png name is recognised by its content, and the
    // source kind follows the content as well.
    const auto disguised = dir.write("frame.png", std::string(bytes->begin(), bytes->end()));
    const auto dicom = load(disguised);
    ASSERT_TRUE(dicom) << dicom.error().message;
    EXPECT_EQ(dicom->preview.size(), QSize(576, 846));
    EXPECT_EQ(dicom->sourceKind(), xray::XRayLibraryEntry::Source::dicom);
}

TEST(XRayImageFrame, ASensorFrameGivesBothViewsAndItsSamplesBack)
{
    auto frame = std::make_shared<sensor::PexamorCorrectedFrame>();
    frame->pixels.resize(sensor::PexamorCorrectedFrame::kSamples);
    // The values run from 1000 to at most 20,999, which fits 16 bits, and neighbours differ by 7,
    // so a shifted or swapped sample would show.
    for (std::size_t i = 0; i < frame->pixels.size(); ++i)
        frame->pixels[i] = static_cast<std::uint16_t>(1000 + (i * 7) % 20000);
    const auto image = XRayImage::fromFrame(frame, core::Uuid::random(), "Z1 09-05-03", xrayNow(), std::nullopt);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->preview.size(), QSize(576, 846));
    ASSERT_TRUE(image->originalPreview);
    EXPECT_EQ(image->originalPreview->size(), QSize(576, 846));
    EXPECT_EQ(image->sourceKind(), xray::XRayLibraryEntry::Source::pexamor);
    const auto bytes = image->sourceBytes();
    // 576 x 846 = 487,296 samples of two bytes each. They are stored low byte first: sample 1 is
    // 1007, so bytes 2 and 3 are 239 and 3, and 239 + 3 * 256 = 1007.
    ASSERT_EQ(bytes.size(), 974'592u);
    EXPECT_EQ(bytes[2] | (bytes[3] << 8), frame->pixels[1]);

    // A frame with the wrong number of samples is refused with an error before any picture comes
    // of it.
    auto shortFrame = std::make_shared<sensor::PexamorCorrectedFrame>();
    shortFrame->pixels.resize(10);
    const auto refused = XRayImage::fromFrame(shortFrame, core::Uuid::random(), "x", xrayNow(), std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), xray::XRayImageFailure::rendering);
}

TEST(XRayImageOrientation, TurnsAndMirrorGiveTheExifOrientations)
{
    struct Case {
        int turns;
        bool mirrored;
        int exif;
    };
    // The turn is applied first and the mirror second: one turn with mirror is 5, while the
    // opposite order would be 7. Turn counts outside 0 to 3 are not wrapped round but count as no
    // turn, so 5 gives 1 and not 6.
    for (const Case c : {Case{0, false, 1}, {1, false, 6}, {2, false, 3}, {3, false, 8}, {0, true, 2}, {1, true, 5},
                         {2, true, 4}, {3, true, 7}, {5, false, 1}, {-1, true, 2}}) {
        xray::XRayAdjustments adjustments;
        adjustments.quarterTurns = c.turns;
        adjustments.mirrored = c.mirrored;
        EXPECT_EQ(exifOrientation(adjustments), c.exif) << c.turns << " " << c.mirrored;
    }
    // Orientation 6 shows the top-left pixel at the top right.
    QImage corner(2, 1, QImage::Format_Grayscale8);
    corner.scanLine(0)[0] = 200;
    corner.scanLine(0)[1] = 0;
    // The 2 x 1 row becomes a 1 x 2 column with the left pixel on top. In the mirrored picture
    // below, the same pixel moves to the right end.
    const QImage turned = corner.transformed(orientationTransform(6));
    ASSERT_EQ(turned.size(), QSize(1, 2));
    EXPECT_EQ(qGray(turned.pixel(0, 0)), 200);
    const QImage mirrored = corner.transformed(orientationTransform(2));
    EXPECT_EQ(qGray(mirrored.pixel(1, 0)), 200);
}

TEST(XRayImageRender, IdentityGivesTheSamePictureAndMarksAreBurntIntoTheExport)
{
    quor::test::TempDir dir;
    const XRayImage image = test::pngImage(dir.path(), "a");
    const auto same = renderAdjusted(image.preview, {});
    ASSERT_TRUE(same);
    // Equal data pointers show that default adjustments hand back the shared image without copying
    // pixels. constBits() matters here, as bits() would detach and make the pointers differ.
    EXPECT_EQ(same->constBits(), image.preview.constBits());
    xray::XRayAdjustments turned;
    turned.quarterTurns = 1;
    const auto rendered = renderAdjusted(image.preview, turned);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->size(), QSize(30, 40));
    xray::XRayMarkup markup;
    markup.marks.push_back({xray::XRayRectangle{{0.1, 0.1}, {0.9, 0.9}}});
    const auto exported = renderForExport(image, turned, markup, false);
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->size(), QSize(30, 40));
    EXPECT_FALSE(exported->hasAlphaChannel());
    // QImage equality takes the format into account, so the plain rendering is converted first;
    // what still differs is then the burnt-in rectangle.
    EXPECT_NE(*exported, rendered->convertToFormat(exported->format()));
}

/// A film saved with an alpha channel keeps its transparency through every adjustment
/// and turn, as it is shown untouched; a change of contrast made it solid before.
TEST(XRayImageRender, AFilmWithTransparencyKeepsItThroughAdjustmentsAndTurns)
{
    quor::test::TempDir dir;
    QImage film(40, 30, QImage::Format_ARGB32);
    // Alpha runs from 60 to 60 + 156 + 29 = 245, so it stays within a byte and no pixel is fully
    // opaque. It changes differently along x and y, which exposes a wrong turn or mirror.
    for (int y = 0; y < film.height(); ++y)
        for (int x = 0; x < film.width(); ++x)
            film.setPixel(x, y, qRgba(100 + x, 100 + x, 100 + x, 60 + 4 * x + y));
    const XRayImage image = *load(writeImage(dir / "film.png", film, "png"));
    ASSERT_TRUE(image.preview.hasAlphaChannel());

    struct Case {
        double contrast;
        int turns;
        bool mirrored;
    };
    // The cases cover contrast alone, turns without contrast, and both together, because each of
    // these combinations must carry the alpha channel through.
    for (const Case c : {Case{1.2, 0, false}, {1.0, 1, false}, {1.2, 3, true}, {1.0, 2, true}}) {
        SCOPED_TRACE(testing::Message() << c.contrast << " " << c.turns << " " << c.mirrored);
        xray::XRayAdjustments adjustments;
        adjustments.contrast = c.contrast;
        adjustments.quarterTurns = c.turns;
        adjustments.mirrored = c.mirrored;
        const auto rendered = renderAdjusted(image.preview, adjustments);
        ASSERT_TRUE(rendered);
        // The expected picture has only the geometry applied. Contrast changes the grey values, so
        // the comparison below looks at alpha alone.
        const QImage expected =
            image.preview.transformed(orientationTransform(exifOrientation(adjustments))).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(rendered->size(), expected.size());
        const QImage shown = rendered->convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ASSERT_EQ(qAlpha(shown.pixel(x, y)), qAlpha(expected.pixel(x, y))) << x << "," << y;
    }
    // An opaque film stays opaque.
    xray::XRayAdjustments contrast;
    contrast.contrast = 1.2;
    EXPECT_FALSE(renderAdjusted(test::pngImage(dir.path(), "opaque").preview, contrast)->hasAlphaChannel());
}

} // namespace
} // namespace quor::xraymode
