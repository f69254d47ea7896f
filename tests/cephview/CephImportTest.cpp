// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephImport.h"
#include "cephview/CephSourcePictures.h"

#include "ceph/CephPointsStore.h"
#include "support/PngExif.h"
#include "support/TempDir.h"
#include "CephViewFixtures.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageWriter>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace quor::cephview {
namespace {

namespace fs = std::filesystem;
using Kind = CephImageSourceError::Kind;
using test::pdf;

/// A PNG that claims `width` × `height` pixels and holds none.
std::string pngHeader(std::uint32_t width, std::uint32_t height)
{
    // The four type letters open the buffer because the checksum covers type and data together,
    // while the length field counts the data alone.
    std::string chunk = "IHDR";
    // PNG integers are big-endian, so the shifts run from 24 down to 0: a width of 40000 (0x9C40)
    // becomes the bytes 00 00 9C 40.
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk += static_cast<char>((v >> shift) & 0xFF);
    // The explicit count of 5 keeps the zero bytes; a plain literal would end at the first of
    // them.
    chunk += std::string("\x08\x00\x00\x00\x00", 5); // 8-bit grey
    std::string out = "\x89PNG\r\n\x1a\n";
    const auto append = [&out](const std::string& typeAndData) {
        // Takes off the type letters: the header chunk arrives as 4 + 4 + 4 + 5 = 17 bytes, so its
        // length field says 13.
        const auto length = static_cast<std::uint32_t>(typeAndData.size() - 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((length >> shift) & 0xFF);
        out += typeAndData;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), static_cast<uInt>(typeAndData.size()));
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((crc >> shift) & 0xFF);
    };
    append(chunk);
    // Four type letters and eight data bytes; the count is spelled out because the data contains
    // zeros.
    append(std::string("IDAT\x78\x9c\x03\x00\x00\x00\x00\x01", 12));
    append("IEND");
    return out;
}

TEST(CephImportTest, PdfPagesAreSizedByTheirShownBox)
{
    quor::test::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        int width;
        int height;
    };
    // The expected sizes are points at 300 pixels per inch, rounded up: 595 / 72 * 300 = 2479.2
    // gives 2480 and 842 gives 3509. A quarter turn swaps the two. The crop box spans 300 x 400
    // points, hence 1250 x 1667, and wins over the larger media box. The upper-case extension must
    // open like the lower-case one.
    const Case cases[] = {
        {"a4.pdf", pdf(1, "0 0 595 842"), 2480, 3509},
        {"turned.PDF", pdf(1, "0 0 595 842", "/Rotate 90"), 3509, 2480},
        {"cropped.pdf", pdf(1, "0 0 595 842", "/CropBox [100 100 400 500]"), 1250, 1667},
    };
    for (const Case& c : cases) {
        const auto page = importCephImage(dir.write(c.name, c.bytes), 0);
        ASSERT_TRUE(page) << c.name << " " << page.error().message();
        EXPECT_EQ(page->image.size(), QSize(c.width, c.height)) << c.name; // white: not cropped
        EXPECT_EQ(page->image.format(), QImage::Format_Grayscale8);
        // A PDF page yields no pixel size, although its size in points is known.
        EXPECT_FALSE(page->pixelSizeMM);
    }
    // Page indexes start at zero, so in a file of three pages 2 is the last one, and both 3 and -1
    // must be refused.
    const auto three = dir.write("three.pdf", pdf(3, "0 0 200 200"));
    EXPECT_EQ(cephPDFPageCount(three), 3);
    EXPECT_TRUE(renderCephPDFPage(three, 2));
    EXPECT_EQ(renderCephPDFPage(three, 3).error().message(), "Выбранной страницы нет в PDF. Откройте файл ещё раз.");
    EXPECT_EQ(renderCephPDFPage(three, -1).error().kind, Kind::pdfPageOutOfRange);
    // The content is no PDF, yet the error is about PDF and not the general one that junk.bin gets
    // below: the extension, in either case, has already chosen the path.
    EXPECT_EQ(importCephImage(dir.write("fake.PDF", "not a pdf"), 0).error().kind, Kind::invalidPDF);

    // Needs the qpdf tool to make a locked copy. When the command fails, for instance because qpdf
    // is not installed, this check is passed over and the rest of the test still counts.
    if (std::system(("qpdf --encrypt user owner 256 -- " + three.string() + " " + (dir / "locked.pdf").string() +
                     " 2>/dev/null")
                        .c_str()) == 0) {
        EXPECT_EQ(importCephImage(dir / "locked.pdf", 0).error().message(),
                  "PDF защищён паролем. Сохраните копию без пароля и откройте её.");
    }
}

TEST(CephImportTest, ImageFilesAndTheirLimits)
{
    quor::test::TempDir dir;
    QImage colour(40, 30, QImage::Format_RGB32);
    colour.fill(QColor(200, 30, 30));
    const fs::path jpeg = dir / "ceph.jpg";
    ASSERT_TRUE(colour.save(QString::fromStdString(jpeg.string()), "JPEG"));
    const auto image = importCephImage(jpeg, 0); // not DICOM: silently the image decoder
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image.size(), QSize(40, 30));
    EXPECT_FALSE(image->pixelSizeMM);

    // The file has no rows to decode, so the size message shows that the claimed 40000 x 40000 is
    // judged from the header, before a decoder could fail on the missing data.
    EXPECT_EQ(importCephImage(dir.write("huge.png", pngHeader(40000, 40000)), 0).error().message(),
              "У снимка некорректный размер.");
    EXPECT_EQ(importCephImage(dir.write("junk.bin", "junk"), 0).error().message(),
              "Не удалось прочитать ТРГ. Выберите DICOM, JPEG, PNG, TIFF или PDF.");
}

TEST(CephImportTest, AFilmStoredOnItsSideIsTurnedAsItsFileSays)
{
    // The stored rows hold a 40 x 30 picture with a white block in its top-left corner;
    // the file says to show it turned a quarter clockwise, so the block stands top-right
    // of a 30 x 40 picture.
    quor::test::TempDir dir;
    QImage stored(40, 30, QImage::Format_Grayscale8);
    stored.fill(20);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            stored.setPixel(x, y, qRgb(255, 255, 255));
    // Both formats carry the turn as metadata beside unturned rows, so a reader that ignores it
    // would return 40 x 30.
    for (const char* format : {"jpeg", "tiff"}) {
        SCOPED_TRACE(format);
        const fs::path file = dir / (std::string("film.") + format);
        QImageWriter writer(QString::fromStdString(file.string()), format);
        // A format plugin without this option would write the file without the turn, and the
        // checks below would then blame the importer.
        ASSERT_TRUE(writer.supportsOption(QImageIOHandler::ImageTransformation));
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        ASSERT_TRUE(writer.write(stored));
        const auto image = importCephImage(file, 0);
        ASSERT_TRUE(image);
        // Must stop the test on failure: in an unturned 40 x 30 picture the row 36 probed below
        // does not exist.
        ASSERT_EQ(image->image.size(), QSize(30, 40));
        // A clockwise quarter turn moves stored (x, y) to (29 - y, x), so the block covers columns
        // 22 to 29 and rows 0 to 7, and (26, 3) comes from stored (3, 3). The limits 200 and 80
        // leave room around 255 and 20 for JPEG loss.
        EXPECT_GT(qGray(image->image.pixel(26, 3)), 200) << "the block top-right";
        EXPECT_LT(qGray(image->image.pixel(3, 3)), 80) << "nothing top-left";
        EXPECT_LT(qGray(image->image.pixel(26, 36)), 80);
    }
}

/// Qt's PNG decoder reads no eXIf chunk: a PNG film saved on its side with an
/// orientation is turned here as the JPEG and TIFF ones are.
TEST(CephImportTest, APngFilmIsTurnedAsItsExifChunkSays)
{
    quor::test::TempDir dir;
    QImage stored(40, 30, QImage::Format_Grayscale8);
    stored.fill(20);
    // In Grayscale8 a pixel is one byte, so eight bytes per row paint the same 8 x 8 block as in
    // the test above.
    for (int y = 0; y < 8; ++y)
        std::memset(stored.scanLine(y), 255, 8);
    // Encoded in memory first, because the orientation chunk has to be put into the finished PNG
    // bytes before they reach the disk.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(stored.save(&buffer, "PNG"));
    // Orientation 6 in EXIF means that the picture is shown after a quarter turn clockwise, the
    // same turn as TransformationRotate90.
    const fs::path file = dir.write("film.png", quor::test::pngWithExif(png.toStdString(), quor::test::exifOrientationBlock(6)));
    const auto image = importCephImage(file, 0);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->image.size(), QSize(30, 40));
    EXPECT_GT(qGray(image->image.pixel(26, 3)), 200) << "the block top-right";
    EXPECT_LT(qGray(image->image.pixel(3, 3)), 80);
}

TEST(CephImportTest, DicomFilesGoThroughTheDicomPath)
{
    // DCMTK's img2dcm wraps JPEG files as DICOM (the JPEG stays compressed inside).
    quor::test::TempDir dir;
    // Gives no path when the JPEG cannot be saved or img2dcm does not return 0. The caller decides
    // what that means: the first use skips the test, the second fails it, since by then the tool
    // has been seen to work.
    const auto wrap = [&](const QImage& image, const std::string& name) -> std::optional<fs::path> {
        const fs::path jpeg = dir / (name + ".jpg");
        const fs::path dcm = dir / (name + ".dcm");
        if (!image.save(QString::fromStdString(jpeg.string()), "JPEG", 95) ||
            std::system(("img2dcm " + jpeg.string() + " " + dcm.string() + " >/dev/null 2>&1").c_str()) != 0)
            return std::nullopt;
        return dcm;
    };
    QImage grey(64, 48, QImage::Format_Grayscale8);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            grey.scanLine(y)[x] = static_cast<uchar>(x * 4);
    const auto greyFile = wrap(grey, "grey");
    if (!greyFile)
        GTEST_SKIP() << "img2dcm is not installed";
    const auto image = importCephImage(*greyFile, 0);
    ASSERT_TRUE(image) << image.error().message();
    EXPECT_EQ(image->image.size(), QSize(64, 48));
    EXPECT_EQ(image->image.format(), QImage::Format_Grayscale8);
    // Compares two columns, stored as about 8 and 240, rather than exact greys, because JPEG loss
    // and windowing may both shift the values. An inverted or flattened picture would fail.
    EXPECT_LT(qGray(image->image.pixel(2, 10)), qGray(image->image.pixel(60, 10))); // the ramp survives windowing

    // Colour pixels are refused as a DICOM format, never retried as an image file.
    QImage colour(32, 32, QImage::Format_RGB32);
    colour.fill(QColor(200, 30, 30));
    const auto colourFile = wrap(colour, "colour");
    ASSERT_TRUE(colourFile);
    EXPECT_EQ(importCephImage(*colourFile, 0).error().message(),
              "Формат пикселей этого DICOM-снимка пока не поддерживается.");
}

// The pixel size is given as width, then height. The finer of the two becomes the size of both,
// and the other axis gains pixels to keep its length in millimetres.
TEST(CephImportTest, GreyPixelsResampleToSquarePixels)
{
    QImage image(1000, 800, QImage::Format_RGB32);
    // Equal channels give grey 117 whatever weights the colour conversion uses, and resampling a
    // flat picture must not change it.
    image.fill(QColor(117, 117, 117));
    const auto square = cephGrayPixels(image, true, {0.1, 0.2});
    ASSERT_TRUE(square);
    EXPECT_EQ(square->width, 1000);
    // 800 rows of 0.2 mm are 160 mm, which takes 1600 rows of 0.1 mm.
    EXPECT_EQ(square->height, 1600);
    EXPECT_DOUBLE_EQ(square->pixelSizeMM.first, 0.1);
    EXPECT_DOUBLE_EQ(square->pixelSizeMM.second, 0.1);
    EXPECT_EQ(square->values.size(), 1000u * 1600u);
    EXPECT_EQ(square->values[12345], 117);
    // Pixels that are already square keep their grid, whatever their size.
    for (const auto& size : {std::pair{0.1, 0.1}, std::pair{1.0, 1.0}}) {
        const auto same = cephGrayPixels(image, true, size);
        ASSERT_TRUE(same);
        EXPECT_EQ(same->width, 1000);
        EXPECT_EQ(same->height, 800);
    }
    // A pixel ratio no cephalogram has, or a grid beyond the limits, is refused before allocation.
    EXPECT_EQ(cephGrayPixels(image, true, {0.1, 0.5}).error().kind, Kind::invalidDimensions);
    // A ratio of 3 would stretch the 29000 rows to 87000.
    QImage tall(100, 29000, QImage::Format_Grayscale8);
    EXPECT_EQ(cephGrayPixels(tall, true, {0.1, 0.3}).error().kind, Kind::invalidDimensions);
    // A null image has no pixels and must come back as an error, not as an empty grid.
    EXPECT_EQ(cephGrayPixels(QImage(), true, {1, 1}).error().kind, Kind::invalidDimensions);
}

TEST(CephImportTest, StoredPicturesRoundTrip)
{
    // Declared before the stores, so the folder is removed after they are gone.
    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    ceph::CephPointsStore markups(dir / "ceph", notices);
    ceph::CephSourceStore store(dir / "ceph-sources", markups);
    QImage grey(64, 48, QImage::Format_Grayscale8);
    grey.fill(77);
    const auto record =
        storeImportedCephSource(store, {grey, std::pair{0.1, 0.1}, "note"}, "ceph.dcm", "orto-trg-1");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->pixelWidth, 64);
    EXPECT_EQ(record->scaleNote, "note");
    const auto loaded = loadCephSourcePicture(store, "orto-trg-1", *record);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), QSize(64, 48));
    // The grey has to match exactly, which holds because the picture is stored as PNG, a lossless
    // format.
    EXPECT_EQ(qGray(loaded->pixel(5, 5)), 77);
    ASSERT_TRUE(copyCephSource(store, "orto-trg-1", "orto-trg-2"));

    // A stored picture that no longer decodes is not copied.
    dir.write("ceph-sources/orto-trg-1/" + record->sourceID + ".png", "broken");
    // The source record is still intact here, so the copy has to decode the picture itself to
    // notice the damage.
    EXPECT_EQ(copyCephSource(store, "orto-trg-1", "orto-trg-3").error().kind, Kind::unsupportedImage);
    // A refused copy must leave no record under the new key, or that key would point at a picture
    // that cannot be shown.
    EXPECT_FALSE(store.readCephSourceRecord("orto-trg-3"));
}

} // namespace
} // namespace quor::cephview
