// SPDX-License-Identifier: LicenseRef-Quor
// Films written by other programs (PNG, TIFF and DICOM made byte by byte, by libtiff and
// by DCMTK and GDCM), opened as the review screen opens them into a card: the next run
// shows the pixels that were written, and files nobody can read are refused in words the
// user understands while the card keeps what it held.
#include "xraymode/PexamorFrameReview.h"
#include "xraymode/XRayWorkspace.h"

#include "XRayTestSupport.h"
#include "support/TempDir.h"

#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <fstream>
#include <functional>
#include <map>

namespace quor::xraymode {
namespace {

namespace fs = std::filesystem;
using test::waitUntil;

const std::string kRefusedFilmText = "Не удалось прочитать снимок. Выберите DICOM, TIFF, PNG или JPEG.";

/// A sample of the test pattern: a ramp across, stripes down, within `maximum`.
int sampleAt(int x, int y, int width, int maximum)
{
    return (x * maximum) / (width - 1) - (y % 4 == 0 ? std::min(x * maximum / (width - 1), maximum / 8) : 0);
}

std::string bigEndian32(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

void pngChunk(std::string& out, const char* type, const std::string& data)
{
    out += bigEndian32(static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    out += bigEndian32(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

/// A PNG of `channels` samples of `depth` bits per pixel, rows given as samples; every
/// other row uses the "Sub" filter, as encoders that choose filters per row do.
std::string pngFile(int width, int height, int depth, int colourType, int channels,
                    const std::function<int(int x, int y, int channel)>& sample)
{
    std::string raw;
    const int bytesPerSample = depth / 8;
    const int pixelBytes = channels * bytesPerSample;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const int value = sample(x, y, c);
                if (depth == 16)
                    row.push_back(static_cast<char>(value >> 8));
                row.push_back(static_cast<char>(value & 0xFF));
            }
        const bool sub = y % 2 == 1;
        raw.push_back(sub ? '\x01' : '\x00');
        for (std::size_t i = 0; i < row.size(); ++i) {
            const auto left = i >= static_cast<std::size_t>(pixelBytes)
                                  ? static_cast<unsigned char>(row[i - static_cast<std::size_t>(pixelBytes)])
                                  : 0;
            raw.push_back(sub ? static_cast<char>(static_cast<unsigned char>(row[i]) - left) : row[i]);
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    packed.resize(packedSize);
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header =
        bigEndian32(static_cast<std::uint32_t>(width)) + bigEndian32(static_cast<std::uint32_t>(height));
    header += {static_cast<char>(depth), static_cast<char>(colourType), 0, 0, 0};
    pngChunk(out, "IHDR", header);
    pngChunk(out, "tEXt", std::string("Software\0Sensor Suite 4.2", 25));
    // The picture split over two IDAT chunks, as streaming encoders write it.
    const std::size_t half = packed.size() / 2;
    pngChunk(out, "IDAT", packed.substr(0, half));
    pngChunk(out, "IDAT", packed.substr(half));
    pngChunk(out, "IEND", "");
    return out;
}

/// A one-page grey TIFF of 8 or 16 bits through libtiff, in the byte order, compression, strip
/// height and photometric reading given.
void writeTiff(const fs::path& file, int width, int height, int bits, bool bigEndian, std::uint16_t compression,
               std::uint16_t photometric, const std::function<int(int x, int y)>& sample)
{
    TIFF* tiff = TIFFOpen(file.c_str(), bigEndian ? "wb" : "wl");
    ASSERT_TRUE(tiff);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 3);
    TIFFSetField(tiff, TIFFTAG_SOFTWARE, "Sensor Suite 4.2");
    // LZW writers mostly difference the samples first.
    if (compression == COMPRESSION_LZW)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(width));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(sample(x, y));
            bytes[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(sample(x, y));
        }
        TIFFWriteScanline(tiff, bits == 16 ? static_cast<void*>(row.data()) : bytes.data(),
                          static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tiff);
}

/// A 16-bit grey TIFF stored in 16 x 16 tiles, the last row and column of tiles partly outside.
void writeTiledTiff16(const fs::path& file, int width, int height, const std::function<int(int x, int y)>& sample)
{
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    ASSERT_TRUE(tiff);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    std::vector<std::uint16_t> tile(16 * 16);
    for (int ty = 0; ty < height; ty += 16)
        for (int tx = 0; tx < width; tx += 16) {
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    tile[static_cast<std::size_t>(y * 16 + x)] =
                        tx + x < width && ty + y < height ? static_cast<std::uint16_t>(sample(tx + x, ty + y)) : 0;
            TIFFWriteTile(tiff, tile.data(), static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty), 0, 0);
        }
    TIFFClose(tiff);
}

/// A one-page TIFF of 16-bit RGB samples through libtiff, as colour-only writers save grey films.
void writeRgbTiff16(const fs::path& file, int width, int height, const std::function<int(int x, int y, int c)>& sample)
{
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    ASSERT_TRUE(tiff);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[static_cast<std::size_t>(x * 3 + c)] = static_cast<std::uint16_t>(sample(x, y, c));
        TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tiff);
}

/// A one-page TIFF of 16-bit grey with unassociated alpha through libtiff, as image editors
/// save a film with a transparent border.
void writeGreyAlphaTiff16(const fs::path& file, int width, int height, bool bigEndian, std::uint16_t compression,
                          std::uint16_t photometric, const std::function<int(int x, int y, int c)>& sample)
{
    TIFF* tiff = TIFFOpen(file.c_str(), bigEndian ? "wb" : "wl");
    ASSERT_TRUE(tiff);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 2);
    const std::uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, alpha);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 5);
    if (compression == COMPRESSION_LZW)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(width) * 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 2; ++c)
                row[static_cast<std::size_t>(x * 2 + c)] = static_cast<std::uint16_t>(sample(x, y, c == 0 ? 0 : 3));
        TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tiff);
}

bool runTool(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

/// Raw little-endian 16-bit samples, row by row (what GDCM's converter takes with a size).
std::string raw16(int width, int height, const std::function<int(int x, int y)>& sample)
{
    std::string out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int value = sample(x, y);
            out.push_back(static_cast<char>(value & 0xFF));
            out.push_back(static_cast<char>(value >> 8));
        }
    return out;
}

/// The stretch of a 16-bit grey film: the least sample black, the largest white.
QImage stretched(int width, int height, const std::function<int(int x, int y)>& sample)
{
    int low = 65535, high = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            low = std::min(low, sample(x, y));
            high = std::max(high, sample(x, y));
        }
    QImage out(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.scanLine(y)[x] = static_cast<uchar>((sample(x, y) - low) * 255 / (high - low));
    return out;
}

/// The stretch of a film of 16-bit channels: one scale for every colour sample of the
/// visible pixels (alpha above 0), samples outside it clamped, alpha kept in 8 bits.
QImage stretchedDeep(int width, int height, const std::function<int(int x, int y, int c)>& sample, bool alpha)
{
    const int colours = 3;
    int low = 65535, high = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < colours; ++c)
                if (!alpha || sample(x, y, 3) > 0) {
                    low = std::min(low, sample(x, y, c));
                    high = std::max(high, sample(x, y, c));
                }
    const auto stretch = [&](int value) { return (std::clamp(value, low, high) - low) * 255 / (high - low); };
    QImage out(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.setPixel(x, y, qRgba(stretch(sample(x, y, 0)), stretch(sample(x, y, 1)), stretch(sample(x, y, 2)),
                                     alpha ? sample(x, y, 3) >> 8 : 255));
    return out;
}

/// Where two pictures of the same format differ, or empty.
std::string pixelDifference(const QImage& actual, const QImage& expected)
{
    if (actual.size() != expected.size())
        return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height());
    const QImage same = actual.convertToFormat(expected.format());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (same.pixel(x, y) != expected.pixel(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " +
                       std::to_string(same.pixel(x, y)) + " for " + std::to_string(expected.pixel(x, y));
    return {};
}

/// The grey of a DICOM film's preview along row `y`: it must rise with the written ramp.
bool risesAlongRow(const QImage& preview, int y)
{
    int previous = -1;
    for (int x = 0; x < preview.width(); x += 8) {
        const int grey = qGray(preview.pixel(x, y));
        if (grey + 2 < previous)
            return false;
        previous = std::max(previous, grey);
    }
    return qGray(preview.pixel(preview.width() - 1, y)) > qGray(preview.pixel(0, y)) + 200;
}

PexamorFrameReviewService foreignFilmService()
{
    PexamorFrameReviewService service;
    service.isRuntimeAvailable = [] { return false; };
    service.modelURL = [] { return std::nullopt; };
    return service;
}

class ForeignXRayFiles : public ::testing::Test {
protected:
    ForeignXRayFiles()
    {
        m_card.id = core::Uuid::random();
        m_card.name = "Петров Пётр";
        EXPECT_FALSE(m_workspace->savePatient(m_card));
        EXPECT_FALSE(openCard(*m_workspace));
    }
    std::optional<std::string> openCard(XRayWorkspace& workspace)
    {
        bool finished = false;
        std::optional<std::string> failure;
        workspace.openPatient(m_card, true, [&](std::optional<std::string> f) {
            failure = std::move(f);
            finished = true;
        });
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        return failure;
    }
    /// Opens `files` as the review screen's file importer hands them over; its failure line.
    std::optional<std::string> importFiles(const std::vector<fs::path>& files)
    {
        bool done = false;
        m_review.importFiles(files, [&] { done = true; });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return m_review.state().failure;
    }
    /// The card's images as the next run reads them, by title.
    std::map<std::string, XRayImage> imagesAfterRestart()
    {
        XRayWorkspace next{xray::XRayLibrary(m_dir / "Library")};
        EXPECT_FALSE(openCard(next));
        EXPECT_FALSE(next.libraryError()) << next.libraryError().value_or("");
        std::map<std::string, XRayImage> out;
        for (const XRayImage& image : next.images())
            out.emplace(image.title, image);
        return out;
    }
    fs::path write(const std::string& name, const std::string& bytes) const { return m_dir.write("in/" + name, bytes); }

    quor::test::TempDir m_dir;
    std::unique_ptr<XRayWorkspace> m_workspace = std::make_unique<XRayWorkspace>(xray::XRayLibrary(m_dir / "Library"));
    PexamorFrameReview m_review{*m_workspace, foreignFilmService()};
    xray::XRayPatient m_card;
};

TEST_F(ForeignXRayFiles, RasterFilmsShowTheirWrittenPixelsAfterARestart)
{
    constexpr int w = 40, h = 24;
    const auto ramp12 = [](int x, int y) { return 200 + sampleAt(x, y, w, 3800); };
    std::map<std::string, QImage> expected;
    std::vector<fs::path> files;

    // 16-bit grey PNGs are stretched like the TIFFs below: a sensor's 12-bit film saved by
    // another program must not come out as a few shades of black.
    const auto ramp16 = [](int x, int y) { return sampleAt(x, y, w, 65535); };
    files.push_back(write("grey16.png", pngFile(w, h, 16, 0, 1, [&](int x, int y, int) { return ramp16(x, y); })));
    expected["grey16"] = stretched(w, h, ramp16);
    const std::string film12 = pngFile(w, h, 16, 0, 1, [&](int x, int y, int) { return ramp12(x, y); });
    files.push_back(write("film12.png", film12));
    expected["film12"] = stretched(w, h, ramp12);

    // The same 12-bit film written by programs that keep an alpha channel or only know RGB:
    // one stretch over all three colours, so a tinted film keeps its tint. The transparent
    // first column holds white that is never shown and must not squeeze the film's range.
    const auto greyAlpha12 = [&](int x, int y, int c) {
        if (c == 3)
            return x == 0 ? 0 : 65535;
        return x == 0 ? 65535 : ramp12(x, y);
    };
    files.push_back(write("grey-alpha16.png", pngFile(w, h, 16, 4, 2, [&](int x, int y, int c) {
                              return greyAlpha12(x, y, c == 1 ? 3 : 0);
                          })));
    expected["grey-alpha16"] = stretchedDeep(w, h, greyAlpha12, true);
    const auto tinted12 = [&](int x, int y, int c) { return c == 0 ? ramp12(x, y) : c == 1 ? ramp12(x, y) / 2 : 300; };
    files.push_back(write("rgb16.png", pngFile(w, h, 16, 2, 3, tinted12)));
    expected["rgb16"] = stretchedDeep(w, h, tinted12, false);
    // Grey with alpha in TIFF: differenced LZW in Intel order, and Deflate in Motorola order
    // from a writer that stores white as zero.
    fs::create_directories(m_dir / "in");
    files.push_back(m_dir / "in" / "grey-alpha16-lzw.tif");
    writeGreyAlphaTiff16(files.back(), w, h, false, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, greyAlpha12);
    expected["grey-alpha16-lzw"] = stretchedDeep(w, h, greyAlpha12, true);
    const auto opaque12 = [&](int x, int y, int c) { return c == 3 ? 65535 : ramp12(x, y); };
    files.push_back(m_dir / "in" / "grey-alpha16-white-is-zero.tif");
    writeGreyAlphaTiff16(files.back(), w, h, true, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISWHITE,
                         [&](int x, int y, int c) { return c == 3 ? 65535 : 4095 - ramp12(x, y); });
    expected["grey-alpha16-white-is-zero"] = stretchedDeep(w, h, opaque12, true);
    const auto grey12 = [&](int x, int y, int) { return ramp12(x, y); };
    fs::create_directories(m_dir / "in");
    files.push_back(m_dir / "in" / "rgb16-tif.tif");
    writeRgbTiff16(files.back(), w, h, grey12);
    expected["rgb16-tif"] = stretched(w, h, ramp12);

    QImage greyAlpha(w, h, QImage::Format_ARGB32);
    QImage rgba(w, h, QImage::Format_ARGB32);
    QImage grey8(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int g = sampleAt(x, y, w, 255);
            greyAlpha.setPixel(x, y, qRgba(g, g, g, 255));
            rgba.setPixel(x, y, qRgba(g, g, g, 255));
            grey8.scanLine(y)[x] = static_cast<uchar>(g);
        }
    files.push_back(
        write("grey8.png", pngFile(w, h, 8, 0, 1, [](int x, int y, int) { return sampleAt(x, y, w, 255); })));
    expected["grey8"] = grey8;
    files.push_back(write("grey-alpha.png", pngFile(w, h, 8, 4, 2, [](int x, int y, int c) {
                              return c == 1 ? 255 : sampleAt(x, y, w, 255);
                          })));
    expected["grey-alpha"] = greyAlpha;
    files.push_back(write(
        "rgba.png", pngFile(w, h, 8, 6, 4, [](int x, int y, int c) { return c == 3 ? 255 : sampleAt(x, y, w, 255); })));
    expected["rgba"] = rgba;

    // 16-bit sensor TIFFs hold 12-bit samples; the preview stretches them to full range.
    fs::create_directories(m_dir / "in");
    files.push_back(m_dir / "in" / "motorola-lzw.tif");
    writeTiff(files.back(), w, h, 16, true, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, ramp12);
    expected["motorola-lzw"] = stretched(w, h, ramp12);
    files.push_back(m_dir / "in" / "intel-deflate.tiff");
    writeTiff(files.back(), w, h, 16, false, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK, ramp12);
    expected["intel-deflate"] = stretched(w, h, ramp12);
    files.push_back(m_dir / "in" / "tiled.tif");
    writeTiledTiff16(files.back(), w, h, ramp12);
    expected["tiled"] = stretched(w, h, ramp12);
    // A writer that stores white as zero: the film must not come out as its negative.
    files.push_back(m_dir / "in" / "white-is-zero.tif");
    writeTiff(files.back(), w, h, 16, false, COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE,
              [&](int x, int y) { return 4095 - ramp12(x, y); });
    expected["white-is-zero"] = stretched(w, h, ramp12);
    files.push_back(m_dir / "in" / "white-is-zero-8.tif");
    writeTiff(files.back(), w, h, 8, false, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISWHITE,
              [](int x, int y) { return 255 - sampleAt(x, y, w, 255); });
    expected["white-is-zero-8"] = grey8;

    EXPECT_EQ(importFiles(files), std::nullopt);
    ASSERT_EQ(m_workspace->images().size(), files.size());

    const auto restored = imagesAfterRestart();
    ASSERT_EQ(restored.size(), files.size());
    for (const auto& [title, picture] : expected) {
        ASSERT_TRUE(restored.contains(title)) << title;
        EXPECT_EQ(pixelDifference(restored.at(title).preview, picture), "") << title;
        EXPECT_FALSE(restored.at(title).calibratedPixelSize) << title;
    }
    // The stretch is only the picture shown: the library keeps the 12-bit samples as written.
    const XRayImage& film = restored.at("film12");
    EXPECT_EQ(film.thumbnail, film.preview);
    const std::vector<std::uint8_t> kept = film.sourceBytes();
    EXPECT_EQ(std::string(kept.begin(), kept.end()), film12);
    EXPECT_EQ(film.sourceKind(), xray::XRayLibraryEntry::Source::png);
}

TEST_F(ForeignXRayFiles, DicomFilmsOfOtherWritersOpenWithTheirPixelSize)
{
    constexpr int w = 64, h = 48;
    QImage ramp(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ramp.scanLine(y)[x] = static_cast<uchar>(sampleAt(x, y, w, 255));
    const fs::path in = m_dir / "in";
    const fs::path jpeg = test::writeImage(in / "ramp.jpg", ramp, "JPEG");
    const std::string intraOral = "SOPClassUID=1.2.840.10008.5.1.4.1.1.1.3";
    const fs::path raw = write("ramp.raw", raw16(w, h, [](int x, int y) { return 100 + sampleAt(x, y, w, 3995); }));
    // DCMTK wraps the JPEG as it is (an intra-oral film with the detector's spacing at no
    // magnification), then the same film uncompressed; GDCM writes a 12-bit digital X-ray
    // with a calibrated pixel spacing, and the same marked MONOCHROME1.
    ASSERT_TRUE(runTool("img2dcm -k 'Modality=IO' -k 'ImagerPixelSpacing=0.019\\\\0.019' -k "
                        "'EstimatedRadiographicMagnificationFactor=1.0' '" +
                        jpeg.string() + "' '" + (in / "io-jpeg.dcm").string() + "'"));
    ASSERT_TRUE(runTool("dcmodify -nb -m '" + intraOral + "' '" + (in / "io-jpeg.dcm").string() + "'"));
    ASSERT_TRUE(runTool("dcmdjpeg '" + (in / "io-jpeg.dcm").string() + "' '" + (in / "io-plain.dcm").string() + "'"));
    ASSERT_TRUE(runTool("gdcmimg --size 64,48 --depth 16 --endian LSB -C 1.2.840.10008.5.1.4.1.1.1.1 '" + raw.string() +
                        "' '" + (in / "dx16.dcm").string() + "'"));
    ASSERT_TRUE(runTool("dcmodify -nb -i 'Modality=DX' -i 'PixelSpacing=0.1\\\\0.125' -i "
                        "'PixelSpacingCalibrationType=GEOMETRY' -m 'BitsStored=12' -m 'HighBit=11' '" +
                        (in / "dx16.dcm").string() + "'"));
    fs::copy_file(in / "dx16.dcm", in / "dx16-inverted.dcm");
    ASSERT_TRUE(runTool("dcmodify -nb -m 'PhotometricInterpretation=MONOCHROME1' '" +
                        (in / "dx16-inverted.dcm").string() + "'"));
    // Writers that mark the negative by a Presentation LUT Shape: on a MONOCHROME2 film it
    // shows white for the least value; on a MONOCHROME1 film it is that same inversion, once.
    fs::copy_file(in / "dx16.dcm", in / "dx16-lut-inverse.dcm");
    ASSERT_TRUE(runTool("dcmodify -nb -i 'PresentationLUTShape=INVERSE' '" + (in / "dx16-lut-inverse.dcm").string() +
                        "'"));
    fs::copy_file(in / "dx16-inverted.dcm", in / "dx16-inverted-lut-inverse.dcm");
    ASSERT_TRUE(runTool("dcmodify -nb -i 'PresentationLUTShape=INVERSE' '" +
                        (in / "dx16-inverted-lut-inverse.dcm").string() + "'"));
    // Writers that put a rescale slope of 0 mean no rescale, on 16 and on 8 bits.
    fs::copy_file(in / "dx16.dcm", in / "dx16-slope-zero.dcm");
    ASSERT_TRUE(runTool("dcmodify -nb -i 'RescaleSlope=0' -i 'RescaleIntercept=0' '" +
                        (in / "dx16-slope-zero.dcm").string() + "'"));
    fs::copy_file(in / "io-plain.dcm", in / "io-plain-slope-zero.dcm");
    ASSERT_TRUE(runTool("dcmodify -nb -i 'RescaleSlope=0' -i 'RescaleIntercept=0' '" +
                        (in / "io-plain-slope-zero.dcm").string() + "'"));
    fs::copy_file(in / "dx16.dcm", in / "dx16-lut-identity.dcm");
    ASSERT_TRUE(runTool("dcmodify -nb -i 'PresentationLUTShape=IDENTITY' '" +
                        (in / "dx16-lut-identity.dcm").string() + "'"));

    // Signed samples around zero, as some detectors store them.
    const fs::path signedRaw =
        write("signed.raw", raw16(w, h, [](int x, int y) { return sampleAt(x, y, w, 4000) - 2000; }));
    ASSERT_TRUE(runTool("gdcmimg --size 64,48 --depth 16 --sign 1 --endian LSB -C 1.2.840.10008.5.1.4.1.1.1.1 '" +
                        signedRaw.string() + "' '" + (in / "dx16-signed.dcm").string() + "'"));
    // The same film in the lossless compressions DX archives send.
    const fs::path dx16 = in / "dx16.dcm";
    ASSERT_TRUE(runTool("dcmcjpeg '" + dx16.string() + "' '" + (in / "dx16-jpeg-lossless.dcm").string() + "'"));
    ASSERT_TRUE(runTool("dcmcrle '" + dx16.string() + "' '" + (in / "dx16-rle.dcm").string() + "'"));
    ASSERT_TRUE(runTool("gdcmconv --j2k '" + dx16.string() + "' '" + (in / "dx16-j2k.dcm").string() + "'"));

    const std::vector<fs::path> files = {in / "io-jpeg.dcm",       in / "io-plain.dcm",           dx16,
                                         in / "dx16-inverted.dcm", in / "dx16-jpeg-lossless.dcm", in / "dx16-rle.dcm",
                                         in / "dx16-j2k.dcm",      in / "dx16-signed.dcm",
                                         in / "dx16-lut-inverse.dcm", in / "dx16-inverted-lut-inverse.dcm",
                                         in / "dx16-lut-identity.dcm",
                                         in / "dx16-slope-zero.dcm",
                                         in / "io-plain-slope-zero.dcm"};
    for (const fs::path& file : files)
        EXPECT_EQ(importFiles({file}), std::nullopt);
    const auto restored = imagesAfterRestart();
    ASSERT_EQ(restored.size(), files.size());
    for (const std::string title : {"io-jpeg", "io-plain", "dx16", "dx16-signed"}) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(restored.contains(title));
        const XRayImage& image = restored.at(title);
        EXPECT_EQ(image.preview.size(), QSize(w, h));
        EXPECT_TRUE(risesAlongRow(image.preview, 1));
        // A stripe row is darker than the row below it wherever the ramp has begun.
        EXPECT_LT(qGray(image.preview.pixel(w - 1, 4)), qGray(image.preview.pixel(w - 1, 5)));
    }
    const auto spacing = [&](const std::string& title) { return restored.at(title).calibratedPixelSize; };
    ASSERT_TRUE(spacing("io-jpeg"));
    EXPECT_DOUBLE_EQ(spacing("io-jpeg")->first, 0.019);
    ASSERT_TRUE(spacing("dx16"));
    EXPECT_DOUBLE_EQ(spacing("dx16")->first, 0.125);
    EXPECT_DOUBLE_EQ(spacing("dx16")->second, 0.1);
    for (const std::string title : {"dx16-jpeg-lossless", "dx16-rle", "dx16-j2k"}) {
        ASSERT_TRUE(restored.contains(title)) << title;
        EXPECT_EQ(pixelDifference(restored.at(title).preview, restored.at("dx16").preview), "") << title;
        EXPECT_EQ(restored.at(title).calibratedPixelSize, spacing("dx16")) << title;
    }
    const QImage& inverted = restored.at("dx16-inverted").preview;
    EXPECT_GT(qGray(inverted.pixel(0, 1)), qGray(inverted.pixel(w - 1, 1)) + 200);
    for (const std::string title : {"dx16-lut-inverse", "dx16-inverted-lut-inverse"})
        EXPECT_EQ(pixelDifference(restored.at(title).preview, inverted), "") << title;
    EXPECT_EQ(pixelDifference(restored.at("dx16-lut-identity").preview, restored.at("dx16").preview), "");
    for (const auto& [zero, plain] :
         {std::pair{"dx16-slope-zero", "dx16"}, std::pair{"io-plain-slope-zero", "io-plain"}})
        EXPECT_EQ(pixelDifference(restored.at(zero).preview, restored.at(plain).preview), "") << zero;
}

TEST_F(ForeignXRayFiles, FilesNobodyCanReadAreRefusedAndTheCardKeepsItsFilms)
{
    const std::string good = pngFile(8, 8, 8, 0, 1, [](int x, int y, int) { return x * 30 + y; });
    ASSERT_EQ(importFiles({write("first.png", good)}), std::nullopt);

    QImage colour(16, 16, QImage::Format_RGB32);
    colour.fill(QColor(200, 30, 30));
    const fs::path colourJpeg = test::writeImage(m_dir / "in" / "colour.jpg", colour, "JPEG");
    ASSERT_TRUE(runTool("img2dcm '" + colourJpeg.string() + "' '" + (m_dir / "in" / "colour.dcm").string() + "'"));
    fs::path tiff = m_dir / "in" / "whole.tif";
    writeTiff(tiff, 32, 32, 16, false, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, [](int x, int y) { return x * y; });
    const std::string tiffBytes = quor::test::TempDir::read(tiff);

    const struct {
        std::string name;
        std::string bytes;
    } cases[] = {
        {"empty.png", ""},
        {"cut.png", good.substr(0, good.size() / 2)},
        {"cut.tif", tiffBytes.substr(0, 400)},
        {"notes.png", "это не снимок"},
        {"empty.dcm", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = importFiles({write(c.name, c.bytes)});
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, "«" + c.name + "»: " + kRefusedFilmText);
        EXPECT_EQ(m_workspace->images().size(), 1u);
    }
    // JPEG-LS, which no decoder here reads, and a film cut short inside its pixel data.
    const fs::path jpegls = m_dir / "in" / "jpeg-ls.dcm";
    ASSERT_TRUE(runTool("gdcmimg --size 8,8 --depth 16 --endian LSB '" +
                        write("ls.raw", std::string(128, '\x07')).string() + "' '" +
                        (m_dir / "in" / "ls-plain.dcm").string() + "'"));
    ASSERT_TRUE(
        runTool("gdcmconv --jpegls '" + (m_dir / "in" / "ls-plain.dcm").string() + "' '" + jpegls.string() + "'"));
    const std::string plain = quor::test::TempDir::read(m_dir / "in" / "ls-plain.dcm");
    // An old writer's bare data set, without the preamble and meta header a DICOM file starts with.
    const fs::path bare = m_dir / "in" / "bare.dcm";
    ASSERT_TRUE(runTool("dcmconv -F +ti '" + (m_dir / "in" / "ls-plain.dcm").string() + "' '" + bare.string() + "'"));
    EXPECT_EQ(importFiles({bare}), "«bare.dcm»: Файл не является DICOM: bare.dcm");
    EXPECT_EQ(importFiles({jpegls}), "«jpeg-ls.dcm»: DICOM в формате JPEG-LS (1.2.840.10008.1.2.4.80) пока не "
                                     "поддерживается. Попросите экспорт в виде «несжатый DICOM».");
    EXPECT_EQ(importFiles({write("cut.dcm", plain.substr(0, plain.size() - 40))}),
              "«cut.dcm»: Файл снимка обрезан: изображение неполное. Скорее всего, снимок недокачан или "
              "архив повреждён — попросите прислать его заново.");
    const auto colourFailure = importFiles({m_dir / "in" / "colour.dcm"});
    ASSERT_TRUE(colourFailure);
    EXPECT_EQ(*colourFailure, "«colour.dcm»: Откройте однокадровый монохромный DICOM с 8- или 16-битными пикселями.");
    EXPECT_EQ(importFiles({m_dir / "in" / "cut.png", m_dir / "in" / "notes.png"}), "Не удалось открыть файлов: 2.");

    const auto restored = imagesAfterRestart();
    ASSERT_EQ(restored.size(), 1u);
    ASSERT_TRUE(restored.contains("first"));
    EXPECT_EQ(qGray(restored.at("first").preview.pixel(7, 3)), 7 * 30 + 3);
}

} // namespace
} // namespace quor::xraymode
