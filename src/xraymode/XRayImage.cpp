// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/XRayImage.h"

#include "archive/FileErrorText.h"

#include "core/PathText.h"
#include "core/PngOrientation.h"
#include "desktop/GreyAlphaTiff.h"
#include "desktop/WhiteIsZeroTiff.h"
#include "xray/XRayDICOM.h"
#include "xray/XRayLibrary.h"
#include "xraymode/XRayMarkupPainter.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include <algorithm>
#include <utility>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quor::xraymode {

namespace {

// Turns a file or a sensor frame into an XRayImage and renders such an image for export. loadFile
// reads the bytes and passes them to fromBytes, which tries DICOM first and then TIFF, PNG or
// JPEG, and stretches 16-bit pictures to 8 bits for display. fromFrame builds the previews from a
// frame's own views. These routes keep the source data in `origin`, from which sourceKind and
// sourceBytes answer later. renderForExport starts from a preview, applies the adjustments and
// then draws the marks; the last two functions translate turn and mirror to and from EXIF
// orientations.
constexpr std::uint64_t kMaxFileBytes = xray::maxSourceBytes;
constexpr qint64 kMaxPixels = 16'000'000;
constexpr int kThumbnailSize = 160;

XRayLoadError unsupported()
{
    return {std::string(xray::failureMessage(xray::XRayImageFailure::unsupportedImage))};
}

std::string systemMessage(int error)
{
    return "Не удалось прочитать файл: " + archive::describeFileError(std::error_code(error, std::generic_category())) + ".";
}

// Reads until the end or one byte over the limit, so a short read never cuts a file.
std::expected<std::vector<std::uint8_t>, XRayLoadError> readBounded(const std::filesystem::path& file)
{
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer, and O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::unexpected(XRayLoadError{systemMessage(errno)});
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 1 << 16> chunk{};
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            return std::unexpected(XRayLoadError{systemMessage(error)});
        }
        if (got == 0)
            break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
        // The surplus is kept on purpose: a size above the limit is how fromBytes recognises and
        // refuses the file. At most one chunk of 65,536 bytes is read beyond what is allowed.
        if (bytes.size() > kMaxFileBytes)
            break;
    }
    ::close(fd);
    return bytes;
}

QImage grayImage(std::span<const std::uint8_t> bytes, int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    // Copied row by row because QImage pads its lines to multiples of four bytes: a width of 1301
    // takes 1304 per line. `bytes` must hold width x height samples without padding.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                    static_cast<std::size_t>(width));
    return image;
}

/// The picture turned and mirrored as `orientation` says. Quarter turns and the mirror
/// move pixels without resampling, and keep 16-bit grey as it is for the stretch.
QImage upright(QImage image, int orientation)
{
    const core::ExifTurn turn = core::exifTurn(orientation);
    // The turn comes before the mirror, as in orientationTransform; with a quarter turn the other
    // order would leave the picture upside down.
    if (turn.quarterTurns != 0)
        image = image.transformed(QTransform().rotate(90.0 * turn.quarterTurns));
    if (turn.mirrored)
        image = image.mirrored(true, false);
    return image;
}

bool hasSixteenBitChannels(const QImage& image)
{
    const QImage::Format format = image.format();
    return format == QImage::Format_RGBX64 || format == QImage::Format_RGBA64 ||
           format == QImage::Format_RGBA64_Premultiplied;
}

/// The least and the largest colour sample of the visible pixels (of all pixels when
/// none is visible): what a transparent border holds is never shown, and must not
/// squeeze the film's own range.
std::pair<std::uint16_t, std::uint16_t> colourRange(const QImage& rgba64)
{
    // The inverted start values let the first counted sample replace both.
    std::uint16_t low = 65535, high = 0;
    bool visible = false;
    // The second pass, over all pixels, runs only when the first met no pixel with alpha above 0.
    for (const bool visibleOnly : {true, false}) {
        for (int y = 0; y < rgba64.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgba64*>(rgba64.constScanLine(y));
            for (int x = 0; x < rgba64.width(); ++x) {
                if (visibleOnly && row[x].alpha() == 0)
                    continue;
                visible = true;
                low = std::min({low, row[x].red(), row[x].green(), row[x].blue()});
                high = std::max({high, row[x].red(), row[x].green(), row[x].blue()});
            }
        }
        if (visible)
            break;
    }
    return {low, high};
}

bool isGrey(const QImage& rgba64)
{
    // One pixel with unequal channels is enough to say no; the comparison is exact and ignores
    // alpha.
    for (int y = 0; y < rgba64.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgba64*>(rgba64.constScanLine(y));
        for (int x = 0; x < rgba64.width(); ++x)
            if (row[x].red() != row[x].green() || row[x].green() != row[x].blue())
                return false;
    }
    return true;
}

} // namespace

xray::XRayDate xrayNow()
{
    using namespace std::chrono;
    // Counts seconds with their fraction from a zero point 978,307,200 seconds after the system
    // clock's epoch; earlier moments come out negative.
    const auto since1970 = duration<double>(system_clock::now().time_since_epoch()).count();
    return {since1970 - 978'307'200.0};
}

std::expected<XRayImage, XRayLoadError> XRayImage::loadFile(const std::filesystem::path& file, const core::Uuid& id,
                                                            std::optional<std::string> title, xray::XRayDate date)
{
    auto bytes = readBounded(file);
    if (!bytes)
        return std::unexpected(bytes.error());
    // Only the last extension goes: "film.01.tif" becomes "film.01". A title that is given but
    // empty is kept as it is.
    std::string name = title ? *title : core::pathText(file.stem());
    return fromBytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), file, id, std::move(name),
                     date);
}

std::expected<XRayImage, XRayLoadError> XRayImage::fromBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                             const std::filesystem::path& name, const core::Uuid& id,
                                                             std::string title, xray::XRayDate date)
{
    // Missing, empty and oversized data share one answer, and the code below may dereference
    // `bytes` freely.
    if (!bytes || bytes->empty() || bytes->size() > kMaxFileBytes)
        return std::unexpected(unsupported());
    XRayImage image;
    image.id = id;
    image.title = std::move(title);
    image.date = date;
    // Asked before the Qt reader, and final: a file recognised as DICOM that cannot be read
    // returns its own error and is not tried as another format.
    if (xray::XRayDICOM::isDICOM(*bytes, name)) {
        auto picture = xray::XRayDICOM::read(*bytes, name);
        if (!picture)
            return std::unexpected(XRayLoadError{picture.error().message()});
        image.preview = toQImage(picture->picture);
        // QImage shares its pixels implicitly, so this costs no second picture.
        image.thumbnail = image.preview;
        image.calibratedPixelSize = picture->pixelSize;
        image.origin = XRayFileOrigin{std::move(bytes), std::string(xray::XRayDICOM::contentType)};
        return image;
    }
    // Wraps the bytes without copying them, so the vector must outlive the buffer and the reader.
    // `bytes` holds it until the end, where `origin` takes it over.
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data()),
                                                    static_cast<qsizetype>(bytes->size()));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Detected from the content, as the buffer has no file name; `name` has served only the DICOM
    // check.
    const QByteArray format = reader.format().toLower();
    std::string contentType;
    if (format == "tiff" || format == "tif")
        contentType = XRayContentType::tiff;
    else if (format == "png")
        contentType = XRayContentType::png;
    else if (format == "jpeg" || format == "jpg")
        contentType = XRayContentType::jpeg;
    else
        return std::unexpected(unsupported());
    // Refuses files of several pages. A count of 0 or less does not stop the file here.
    if (reader.imageCount() > 1)
        return std::unexpected(unsupported());
    // Asked before decoding, so an oversized picture is refused before its pixels take memory.
    const QSize size = reader.size();
    // Dividing instead of multiplying cannot overflow: at height 4000 the greatest width is
    // 16,000,000 / 4000 = 4000, and 4001 is refused. The tests before it rule out a division by
    // zero.
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0 || size.width() > kMaxPixels / size.height())
        return std::unexpected(unsupported());
    reader.setAutoTransform(true);
    QImage decoded;
    if (contentType == XRayContentType::tiff) {
        // Each of these decoders gets its try, and a null image passes the file on, at last to the
        // general reader.
        decoded = desktop::whiteIsZeroGrey16Tiff(*bytes);
        if (decoded.isNull())
            decoded = desktop::greyAlpha16Tiff(*bytes);
    }
    if (decoded.isNull())
        decoded = reader.read();
    if (decoded.isNull())
        return std::unexpected(unsupported());
    // PNG gets its turn here, from the EXIF data in its bytes, before preview and thumbnail are
    // made from the picture.
    if (contentType == XRayContentType::png)
        decoded = upright(std::move(decoded), core::pngExifOrientation(*bytes));
    // Sensor software saves 12-bit films as 16-bit grey TIFF or PNG, some with an alpha
    // channel or as RGB; shown as they are, the top eight bits leave such a film a few
    // shades from black, so all of them get the stretch.
    const bool deepFile = contentType == XRayContentType::tiff || contentType == XRayContentType::png;
    const bool gray16 = deepFile && decoded.format() == QImage::Format_Grayscale16;
    const bool deepColour = deepFile && hasSixteenBitChannels(decoded);
    if (gray16 || deepColour) {
        image.preview = gray16 ? stretchedGrayPreview(decoded) : stretchedDeepPreview(decoded);
        if (image.preview.isNull())
            return std::unexpected(XRayLoadError{std::string(failureMessage(xray::XRayImageFailure::rendering))});
        image.thumbnail = image.preview;
    } else {
        image.preview = std::move(decoded);
        // Fits the longer side to 160: 2000 x 1000 becomes 160 x 80. Smaller pictures are enlarged
        // to the same box.
        image.thumbnail = image.preview.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation);
        // Falls back to the full picture, so a failed scaling does not fail the load.
        if (image.thumbnail.isNull())
            image.thumbnail = image.preview;
    }
    // Moved only now, because decoding and the orientation lookup above still read `bytes`.
    image.origin = XRayFileOrigin{std::move(bytes), std::move(contentType)};
    return image;
}

std::expected<XRayImage, xray::XRayImageFailure>
XRayImage::fromFrame(std::shared_ptr<const sensor::PexamorCorrectedFrame> frame, const core::Uuid& id,
                     std::string title, xray::XRayDate date, std::optional<core::Uuid> captureID)
{
    using Frame = sensor::PexamorCorrectedFrame;
    if (!frame)
        return std::unexpected(xray::XRayImageFailure::rendering);
    const auto original = frame->originalBytes();
    const auto display = frame->displayBytes();
    // The unprocessed view is required, since it fills originalPreview; the display view is
    // optional and is replaced by it below.
    if (!original)
        return std::unexpected(xray::XRayImageFailure::rendering);
    XRayImage image;
    image.id = id;
    image.title = std::move(title);
    image.date = date;
    image.originalPreview = grayImage(*original, Frame::kWidth, Frame::kHeight);
    // Two tests: the first for the outer result, the second for what it holds, before both are
    // dereferenced.
    if (display && *display)
        image.preview = grayImage(**display, Frame::kWidth, Frame::kHeight);
    else
        image.preview = *image.originalPreview;
    image.thumbnail = image.preview;
    // The frame is handed over last, after both views have been copied into pictures of their own.
    image.origin = XRaySensorOrigin{std::move(frame), captureID};
    return image;
}

QImage XRayImage::stretchedGrayPreview(const QImage& gray16)
{
    // Guarantees 16-bit samples, which the casts of the scan lines below rely on.
    const QImage source = gray16.convertToFormat(QImage::Format_Grayscale16);
    if (source.isNull())
        return {};
    const int w = source.width();
    const int h = source.height();
    if (w == 0 || h == 0)
        return gray16;
    std::uint16_t low = 65535;
    std::uint16_t high = 0;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(source.constScanLine(y));
        const auto [lo, hi] = std::minmax_element(row, row + w);
        low = std::min(low, *lo);
        high = std::max(high, *hi);
    }
    // Besides keeping a uniform picture as it is, this keeps `range` above 0 for the division.
    if (low >= high)
        return gray16;
    QImage out(w, h, QImage::Format_Grayscale8);
    const std::uint32_t range = static_cast<std::uint32_t>(high - low);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(source.constScanLine(y));
        std::uint8_t* target = out.scanLine(y);
        // With low 100 and high 4100 a sample of 2100 gives 2000 * 255 / 4000 = 127, rounded down.
        // The greatest product, 65535 * 255, fits 32 bits.
        for (int x = 0; x < w; ++x)
            target[x] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(row[x] - low) * 255U) / range);
    }
    return out;
}

QImage XRayImage::stretchedDeepPreview(const QImage& deep)
{
    // 16-bit RGB is laid out as RGBA with opaque alpha: only other pixels need a copy.
    const bool rgba64 = deep.format() == QImage::Format_RGBX64 || deep.format() == QImage::Format_RGBA64;
    const QImage source = rgba64 ? deep : deep.convertToFormat(QImage::Format_RGBA64);
    if (source.isNull() || source.width() == 0 || source.height() == 0)
        return source.isNull() ? QImage() : deep;
    const auto [low, high] = colourRange(source);
    if (low >= high)
        return deep;
    const bool alpha = deep.hasAlphaChannel();
    // Grey is looked for only without alpha, because the 8-bit grey format has no room for it;
    // grey with alpha goes out as ARGB32 with equal channels.
    const bool grey = !alpha && isGrey(source);
    QImage out(source.size(), grey ? QImage::Format_Grayscale8 : alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const std::uint32_t range = static_cast<std::uint32_t>(high - low);
    const auto stretch = [low, high, range](std::uint16_t sample) {
        // Transparent pixels did not count for the range and may lie outside it. With low 1000 a
        // hidden sample of 0 is raised to 1000 and gives 0; unclamped, the negative difference
        // would wrap to a huge unsigned number.
        const std::uint16_t clamped = std::clamp(sample, low, high);
        return static_cast<int>((static_cast<std::uint32_t>(clamped - low) * 255U) / range);
    };
    for (int y = 0; y < source.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgba64*>(source.constScanLine(y));
        if (grey) {
            std::uint8_t* target = out.scanLine(y);
            for (int x = 0; x < source.width(); ++x)
                target[x] = static_cast<std::uint8_t>(stretch(row[x].red()));
            continue;
        }
        auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
        // One range serves the three channels, while alpha is only cut to 8 bits: stretching it
        // would change what is visible.
        for (int x = 0; x < source.width(); ++x)
            target[x] = qRgba(stretch(row[x].red()), stretch(row[x].green()), stretch(row[x].blue()),
                              alpha ? row[x].alpha8() : 255);
    }
    return out;
}

xray::XRayLibraryEntry::Source XRayImage::sourceKind() const
{
    using Source = xray::XRayLibraryEntry::Source;
    if (const auto* file = std::get_if<XRayFileOrigin>(&origin)) {
        if (file->contentType == xray::XRayDICOM::contentType)
            return Source::dicom;
        if (file->contentType == XRayContentType::tiff)
            return Source::tiff;
        if (file->contentType == XRayContentType::jpeg)
            return Source::jpeg;
        // The remaining case: fromBytes stores only the DICOM, TIFF, JPEG and PNG types.
        return Source::png;
    }
    return Source::pexamor;
}

std::vector<std::uint8_t> XRayImage::sourceBytes() const
{
    // Returns a copy of the file as it was read, not of the stretched preview.
    if (const auto* file = std::get_if<XRayFileOrigin>(&origin))
        return file->bytes ? *file->bytes : std::vector<std::uint8_t>{};
    const auto& sensor = std::get<XRaySensorOrigin>(origin);
    std::vector<std::uint8_t> bytes;
    if (!sensor.frame)
        return bytes;
    bytes.reserve(sensor.frame->pixels.size() * 2);
    // Writes each sample low byte first whatever the machine's own order: 0x1234 becomes 0x34,
    // 0x12.
    for (const std::uint16_t sample : sensor.frame->pixels) {
        bytes.push_back(static_cast<std::uint8_t>(sample & 0xFFU));
        bytes.push_back(static_cast<std::uint8_t>(sample >> 8U));
    }
    return bytes;
}

std::expected<QImage, xray::XRayImageFailure> renderForExport(const XRayImage& image,
                                                             const xray::XRayAdjustments& adjustments,
                                                             const xray::XRayMarkup& markup, bool original)
{
    // Asking for the original of an image without an unprocessed view, such as one from a file,
    // gives the preview.
    const QImage& source = original && image.originalPreview ? *image.originalPreview : image.preview;
    auto adjusted = renderAdjusted(source, adjustments);
    if (!adjusted)
        return adjusted;
    // Without marks the adjusted picture goes out in the format it has.
    if (markup.marks.empty())
        return adjusted;
    // Gives the painter colour channels; on an 8-bit grey picture coloured marks would turn grey.
    QImage canvas = adjusted->convertToFormat(QImage::Format_RGB32);
    if (canvas.isNull())
        return std::unexpected(xray::XRayImageFailure::exportImage);
    QPainter painter(&canvas);
    // The rectangle is that of the adjusted picture, while the width and height passed are those
    // of the preview before any turn.
    XRayMarkupPainter::draw(painter, XRayMarkStyle::make(true, false), adjustments, image.calibratedPixelSize,
                            std::nullopt, markup.marks, QRectF(0, 0, canvas.width(), canvas.height()),
                            image.preview.width(), image.preview.height(), markup.calibratedPixelSize);
    // The painter must let go of the canvas before the return moves it out.
    painter.end();
    return canvas;
}

int exifOrientation(const xray::XRayAdjustments& adjustments)
{
    // Indexed by clockwise quarter turns: one turn gives 6, or 5 when mirrored, and
    // orientationTransform maps these back to the same turn and mirror. A turn count outside 0 to
    // 3 counts as none, as in imagePoint.
    static constexpr int plain[] = {1, 6, 3, 8};
    static constexpr int mirrored[] = {2, 5, 4, 7};
    const int turns = adjustments.quarterTurns;
    const int index = turns >= 0 && turns <= 3 ? turns : 0;
    return adjustments.mirrored ? mirrored[index] : plain[index];
}

QTransform orientationTransform(int orientation)
{
    // The turn (clockwise in screen coordinates, y down), then the left-right mirror.
    QTransform turn;
    switch (orientation) {
    case 6: case 5: turn.rotate(90); break;
    case 3: case 4: turn.rotate(180); break;
    case 8: case 7: turn.rotate(270); break;
    default: break;
    }
    // Qt applies the left factor first, so the mirror acts on the turned picture. For orientation
    // 5 the point (0, 1) turns to (-1, 0) and is mirrored to (1, 0); with the factors swapped it
    // would end at (-1, 0), which is orientation 7.
    if (orientation == 2 || orientation == 5 || orientation == 4 || orientation == 7)
        turn = turn * QTransform::fromScale(-1, 1);
    return turn;
}

} // namespace quor::xraymode
