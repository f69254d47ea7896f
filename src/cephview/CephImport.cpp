// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephImport.h"

#include "cephview/PdfPages.h"

#include "core/MappedFile.h"
#include "core/PngOrientation.h"
#include "desktop/GreyAlphaTiff.h"
#include "desktop/WhiteIsZeroTiff.h"
#include "dicom/DicomFile.h"
#include "dicom/DicomParser.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QTransform>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <span>

namespace quor::cephview {
namespace {

using Kind = CephImageSourceError::Kind;

std::unexpected<CephImageSourceError> failure(Kind kind) { return std::unexpected(CephImageSourceError{kind, {}}); }

/// Why a picture file gives no bytes: too large or not a file are said as such; any
/// other reason (missing, no access) reads as a file that is not a picture.
CephImageSourceError fileFailure(std::error_code error)
{
    if (error == std::errc::file_too_large)
        return {Kind::fileTooLarge, {}};
    if (error == std::errc::invalid_argument || error == std::errc::is_a_directory)
        return {Kind::notAFile, {}};
    return {Kind::unsupportedImage, {}};
}

/// The whole file, refused by the opened file's type and size before a byte is read:
/// a named pipe would never end, a huge file would fill the memory.
std::expected<core::ByteBuffer, CephImageSourceError> readCephFile(const std::filesystem::path& file)
{
    auto bytes = core::MappedFile::readWhole(file, ceph::kMaxCephFileBytes);
    if (!bytes)
        return std::unexpected(fileFailure(bytes.error()));
    return std::move(*bytes);
}

/// The picture the platform's decoder makes of `bytes`; the file's extension is only
/// a hint, the content decides.
std::expected<CephImportedImage, CephImageSourceError> decodeCephImageBytes(const core::ByteBuffer& bytes,
                                                                            const std::filesystem::path& file)
{
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return failure(Kind::unsupportedImage);
    std::string extension = file.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    QImageReader reader(&buffer, QByteArray::fromStdString(extension));
    // A film photographed or scanned on its side says so in its EXIF or TIFF orientation:
    // the landmarks go on the head as it is seen, not as the sensor stored its rows.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && !ceph::cephSizeAllowed(size.width(), size.height()))
        return failure(Kind::invalidDimensions);
    QImage image = desktop::whiteIsZeroGrey16Tiff(bytes.bytes());
    if (image.isNull())
        image = desktop::greyAlpha16Tiff(bytes.bytes());
    if (image.isNull())
        image = reader.read();
    if (image.isNull())
        return failure(Kind::unsupportedImage);
    // Qt's PNG decoder reads no eXIf chunk: a PNG's orientation is applied here (for
    // other files the reader gives 1).
    const core::ExifTurn turn = core::exifTurn(core::pngExifOrientation(bytes.bytes()));
    if (turn.quarterTurns != 0)
        image = image.transformed(QTransform().rotate(90.0 * turn.quarterTurns));
    if (turn.mirrored)
        image = image.mirrored(true, false);
    if (!ceph::cephSizeAllowed(image.width(), image.height()))
        return failure(Kind::invalidDimensions);
    return CephImportedImage{std::move(image), std::nullopt, std::nullopt};
}

constexpr double kMaxDotsPerPoint = 300.0 / 72.0;
constexpr int kMaxPageSide = 6000;

} // namespace

bool isSixteenBitFilm(const QImage& image)
{
    const QImage::Format format = image.format();
    return format == QImage::Format_Grayscale16 || format == QImage::Format_RGBX64 ||
           format == QImage::Format_RGBA64 || format == QImage::Format_RGBA64_Premultiplied;
}

namespace {

/// The grey of a film of 16 bits a channel, in 16 bits: Qt's own conversion of 16-bit
/// colour to 16-bit grey goes through 8 bits a channel and would band a 12-bit film.
QImage grey16Of(const QImage& film)
{
    if (film.format() == QImage::Format_Grayscale16 || !isSixteenBitFilm(film))
        return film.convertToFormat(QImage::Format_Grayscale16);
    const QImage colour =
        film.format() == QImage::Format_RGBA64_Premultiplied ? film.convertToFormat(QImage::Format_RGBA64) : film;
    QImage grey(colour.size(), QImage::Format_Grayscale16);
    if (grey.isNull())
        return grey;
    for (int y = 0; y < colour.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgba64*>(colour.constScanLine(y));
        auto* target = reinterpret_cast<std::uint16_t*>(grey.scanLine(y));
        for (int x = 0; x < colour.width(); ++x) // the weights of qGray
            target[x] = static_cast<std::uint16_t>(
                (std::uint32_t{row[x].red()} * 11 + std::uint32_t{row[x].green()} * 16 + std::uint32_t{row[x].blue()} * 5) /
                32);
    }
    return grey;
}

} // namespace

QImage stretchedGrey8(const QImage& grey16)
{
    const QImage source = grey16Of(grey16);
    const int w = source.width();
    const int h = source.height();
    if (w <= 0 || h <= 0)
        return source.convertToFormat(QImage::Format_Grayscale8);
    std::uint16_t low = 65535;
    std::uint16_t high = 0;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(source.constScanLine(y));
        const auto [lo, hi] = std::minmax_element(row, row + w);
        low = std::min(low, *lo);
        high = std::max(high, *hi);
    }
    if (low >= high)
        return source.convertToFormat(QImage::Format_Grayscale8);
    QImage out(w, h, QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    const auto range = static_cast<std::uint32_t>(high - low);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(source.constScanLine(y));
        uchar* target = out.scanLine(y);
        for (int x = 0; x < w; ++x)
            target[x] = static_cast<uchar>((static_cast<std::uint32_t>(row[x] - low) * 255U + range / 2) / range);
    }
    return out;
}

std::expected<CephImportedImage, CephImageSourceError> decodeDicomCephImage(const dicom::DicomFile& file)
{
    auto picture = ceph::decodeDicomCephImage(file);
    if (!picture)
        return std::unexpected(picture.error());
    const ceph::CephGrayImage& grey = picture->image;
    QImage image(grey.width, grey.height, QImage::Format_Grayscale8);
    if (image.isNull())
        return failure(Kind::unsupportedImage);
    for (int y = 0; y < grey.height; ++y)
        std::memcpy(image.scanLine(y), grey.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(grey.width),
                    static_cast<std::size_t>(grey.width));
    CephImportedImage out{std::move(image), std::nullopt, std::nullopt};
    if (picture->scale) {
        out.pixelSizeMM = picture->scale->pixelSizeMM;
        out.scaleNote = picture->scale->scaleNote;
    }
    return out;
}

namespace {

/// The opened document, or why it did not open (a missing plugin reads as a file that
/// cannot be read).
std::expected<std::unique_ptr<PdfPages>, CephImageSourceError> openCephPDF(const std::filesystem::path& file)
{
    // The PDF library opens the file by its name and would wait for ever on a named
    // pipe: the opened file's type and size are checked first.
    if (const auto checked = core::MappedFile::open(file, ceph::kMaxCephFileBytes); !checked) {
        const CephImageSourceError why = fileFailure(checked.error());
        return std::unexpected(why.kind == Kind::unsupportedImage ? CephImageSourceError{Kind::invalidPDF, {}} : why);
    }
    auto document = openPdfPages(file);
    if (!document)
        return failure(document.error() == PdfOpenError::locked ? Kind::lockedPDF : Kind::invalidPDF);
    if ((*document)->pageCount() <= 0)
        return failure(Kind::emptyPDF);
    return std::move(*document);
}

} // namespace

std::expected<int, CephImageSourceError> cephPDFPageCount(const std::filesystem::path& file)
{
    const auto document = openCephPDF(file);
    if (!document)
        return std::unexpected(document.error());
    return (*document)->pageCount();
}

std::expected<CephImportedImage, CephImageSourceError> renderCephPDFPage(const std::filesystem::path& file,
                                                                         int pageIndex)
{
    const auto document = openCephPDF(file);
    if (!document)
        return std::unexpected(document.error());
    if (pageIndex < 0 || pageIndex >= (*document)->pageCount())
        return failure(Kind::pdfPageOutOfRange);
    // The page size as shown: the crop box within the media box, turned by the
    // page's own rotation.
    const QSizeF box = (*document)->pagePointSize(pageIndex);
    if (!std::isfinite(box.width()) || !std::isfinite(box.height()) || box.width() <= 0 || box.height() <= 0)
        return failure(Kind::invalidDimensions);
    const double s = std::min(kMaxPageSide / std::max(box.width(), box.height()), kMaxDotsPerPoint);
    const int width = std::clamp(static_cast<int>(std::ceil(box.width() * s)), 1, kMaxPageSide);
    const int height = std::clamp(static_cast<int>(std::ceil(box.height() * s)), 1, kMaxPageSide);
    const QImage rendered = (*document)->render(pageIndex, QSize(width, height), /*annotations=*/true);
    if (rendered.isNull())
        return failure(Kind::unsupportedImage);
    QImage page(width, height, QImage::Format_Grayscale8);
    if (page.isNull())
        return failure(Kind::unsupportedImage);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, width, height), rendered);
    }
    const auto crop = ceph::cephContentCropRect(
        std::span<const std::uint8_t>(page.constBits(), static_cast<std::size_t>(page.sizeInBytes())), width, height,
        static_cast<std::size_t>(page.bytesPerLine()));
    if (crop) {
        const QImage cut = page.copy(crop->x, crop->y, crop->width, crop->height);
        if (!cut.isNull())
            page = cut;
    }
    return CephImportedImage{std::move(page), std::nullopt, std::nullopt};
}

std::expected<CephImportedImage, CephImageSourceError> decodeCephImageFile(const std::filesystem::path& file)
{
    const auto bytes = readCephFile(file);
    if (!bytes)
        return std::unexpected(bytes.error());
    return decodeCephImageBytes(*bytes, file);
}

std::expected<CephImportedImage, CephImageSourceError> importCephImage(const std::filesystem::path& file,
                                                                       int pageIndex)
{
    std::string extension = file.extension().string();
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension == ".pdf")
        return renderCephPDFPage(file, pageIndex);
    // Read once: the DICOM parser and the image decoder both take these bytes, so the
    // file is never opened a second time.
    const auto bytes = readCephFile(file);
    if (!bytes)
        return std::unexpected(bytes.error());
    const bool temporary = dicom::DicomParser::isAppTemporaryLocation(file);
    if (const auto parsed = dicom::DicomParser::parse(*bytes, file, temporary))
        return decodeDicomCephImage(**parsed);
    return decodeCephImageBytes(*bytes, file);
}

std::expected<CephGrayPixels, CephImageSourceError> cephGrayPixels(const QImage& image, bool squarePixels,
                                                                   std::pair<double, double> pixelSizeMM)
{
    if (image.width() < 1 || image.height() < 1)
        return failure(Kind::invalidDimensions);
    int width = image.width(), height = image.height();
    auto [x, y] = pixelSizeMM;
    std::pair<double, double> size = pixelSizeMM;
    if (squarePixels && x > 0 && y > 0 && x != y) {
        // A grid many times finer on one axis than the other would be enormous.
        if (std::max(x, y) / std::min(x, y) > ceph::kMaxPixelRatio)
            return failure(Kind::invalidDimensions);
        const double s = std::min(x, y);
        const double newWidth = std::max(1.0, std::round(x * width / s));
        const double newHeight = std::max(1.0, std::round(y * height / s));
        if (!ceph::cephSizeAllowed(static_cast<std::int64_t>(newWidth), static_cast<std::int64_t>(newHeight)))
            return failure(Kind::invalidDimensions);
        size = {x * width / newWidth, y * height / newHeight};
        width = static_cast<int>(newWidth);
        height = static_cast<int>(newHeight);
    }
    if (!ceph::cephSizeAllowed(width, height))
        return failure(Kind::invalidDimensions);
    QImage grey = isSixteenBitFilm(image) ? stretchedGrey8(image) : image.convertToFormat(QImage::Format_Grayscale8);
    if (grey.size() != QSize(width, height))
        grey = grey.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (grey.isNull())
        return failure(Kind::unsupportedImage);
    CephGrayPixels out{{}, width, height, size};
    out.values.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        const uchar* line = grey.constScanLine(row);
        std::int32_t* target = out.values.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        for (int column = 0; column < width; ++column)
            target[column] = line[column];
    }
    return out;
}

} // namespace quor::cephview
