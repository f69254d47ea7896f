// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephImageSource.h"

#include "core/LargeVector.h"
#include "core/Parallel.h"
#include "dicom/DicomFile.h"
#include "dicom/FrameDecoder.h"
#include "dicom/NativePixelReader.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quor::ceph {
namespace {

using Kind = CephImageSourceError::Kind;

// Turns the first frame of a DICOM film into an 8-bit grey picture with an optional pixel scale,
// and offers two independent helpers on plain data: a crop to the content of a light-bordered scan
// and a pixel size from drawn segments of known length. Decoding checks the header first, then
// reads the samples, builds a table from stored sample to value, takes a window from
// cephDicomWindow, builds a second table to grey bytes and maps the picture through it. Failures
// travel as a kind, which message() turns into text for the user. No state is kept between calls.
CephImageSourceError failure(Kind kind) { return {kind, {}}; }

// A factor that is missing, not finite or outside 1...2 is treated as not given, so the divisions
// by it below never meet zero.
bool usableMagnification(const std::optional<double>& m) { return m && std::isfinite(*m) && *m >= 1.0 && *m <= 2.0; }

/// Spacing pairs as the header holds them (row spacing first) → (x, y).
std::pair<double, double> xy(const std::array<double, 2>& spacing) { return {spacing[1], spacing[0]}; }

bool validScale(const std::pair<double, double>& size)
{
    return std::isfinite(size.first) && std::isfinite(size.second) && size.first > 0.0 && size.second > 0.0;
}

// The note goes with a scale whose magnification is unconfirmed. An unusable size gives no scale
// at all, and the caller does not then try another header field.
std::optional<CephPixelScale> scaleOf(std::pair<double, double> size, bool withNote)
{
    if (!validScale(size))
        return std::nullopt;
    return CephPixelScale{size, withNote ? std::optional<std::string>(kCephDicomScaleNote) : std::nullopt};
}

} // namespace

const char* const kCephDicomScaleNote =
    "Масштаб взят из DICOM без подтверждения: увеличение снимка (обычно 8–13 %) могло быть не учтено. Линейные "
    "показатели ориентировочные; для точности откалибруйте снимок по известной длине.";

std::string CephImageSourceError::message() const
{
    switch (kind) {
    case Kind::unsupportedImage:
        return "Не удалось прочитать ТРГ. Выберите DICOM, JPEG, PNG, TIFF или PDF.";
    case Kind::invalidDimensions:
        return "У снимка некорректный размер.";
    case Kind::unsupportedPixelFormat:
        return "Формат пикселей этого DICOM-снимка пока не поддерживается.";
    case Kind::unableToSave:
        return "Не удалось сохранить ТРГ внутри исследования.";
    case Kind::invalidPDF:
        return "Не удалось прочитать PDF. Файл повреждён или имеет другой формат.";
    case Kind::lockedPDF:
        return "PDF защищён паролем. Сохраните копию без пароля и откройте её.";
    case Kind::emptyPDF:
        return "В PDF нет страниц.";
    case Kind::pdfPageOutOfRange:
        return "Выбранной страницы нет в PDF. Откройте файл ещё раз.";
    case Kind::fileTooLarge:
        return "Файл слишком большой для ТРГ: можно открыть снимок размером до 512 МБ.";
    case Kind::notAFile:
        return "Это не файл снимка. Выберите DICOM, JPEG, PNG, TIFF или PDF.";
    case Kind::passedOn:
        break;
    }
    // Reached for passedOn, where decodeDicomCephImage has stored the message of the frame decoder
    // or the native reader.
    return passedMessage;
}

bool cephSizeAllowed(std::int64_t width, std::int64_t height)
{
    // The sides are tested before the product, so short-circuiting keeps huge or negative values
    // out of the multiplication.
    return width >= 1 && height >= 1 && width <= kMaxCephSide && height <= kMaxCephSide &&
           width * height <= kMaxCephPixels;
}

// Picks the pixel size from the strongest evidence down: a spacing with a stated calibration type,
// a spacing that differs from the detector's, then a detector spacing divided by the
// magnification. A spacing without such support is still used, but carries the note.
std::optional<CephPixelScale> dicomCephPixelSize(const dicom::DicomMetadata& metadata)
{
    const bool magnification = usableMagnification(metadata.radiographicMagnification);
    if (metadata.hasPixelSpacing) {
        const auto pixel = xy(metadata.pixelSpacing);
        if (!metadata.pixelSpacingCalibrationType.empty())
            return scaleOf(pixel, false);
        if (!metadata.imagerPixelSpacing)
            return scaleOf(pixel, true);
        const auto imager = xy(*metadata.imagerPixelSpacing);
        // A difference above 1 % on either axis means the spacing was already corrected away from
        // the detector plane. With 0.150 at the detector, 0.136 counts as corrected and 0.149 does
        // not.
        const bool differs = std::fabs(pixel.first - imager.first) > 0.01 * imager.first ||
                             std::fabs(pixel.second - imager.second) > 0.01 * imager.second;
        if (differs)
            return scaleOf(pixel, false);
        if (magnification) {
            const double m = *metadata.radiographicMagnification;
            // Equal spacings still describe the detector plane, where the anatomy appears
            // enlarged; dividing brings them to the object: 0.11 mm at a factor of 1.1 becomes
            // 0.10 mm.
            return scaleOf({pixel.first / m, pixel.second / m}, false);
        }
        return scaleOf(pixel, true);
    }
    if (metadata.imagerPixelSpacing && magnification) {
        const auto imager = xy(*metadata.imagerPixelSpacing);
        const double m = *metadata.radiographicMagnification;
        return scaleOf({imager.first / m, imager.second / m}, false);
    }
    // Detector spacing without a usable magnification ends here too: the picture then has no
    // scale, not an approximate one.
    return std::nullopt;
}

std::pair<double, double> cephDicomWindow(std::span<const double> values, const dicom::DicomMetadata& metadata)
{
    // The header's window wins when both numbers are finite. The width must be above zero because
    // the caller divides by it.
    if (metadata.windowCenter && metadata.windowWidth && std::isfinite(*metadata.windowCenter) &&
        std::isfinite(*metadata.windowWidth) && *metadata.windowWidth > 0.0)
        return {*metadata.windowCenter, *metadata.windowWidth};
    // Whole-number division keeps the sample between 50 000 and 100 000 values for large inputs:
    // 120 000 values give a stride of 2 and 60 000 samples.
    const std::size_t stride = values.size() >= 50000 ? values.size() / 50000 : 1;
    std::vector<double> samples;
    samples.reserve(values.size() / stride + 1);
    for (std::size_t i = 0; i < values.size(); i += stride)
        if (std::isfinite(values[i]))
            samples.push_back(values[i]);
    // This window runs from 0 to 255, so values in that range map to themselves.
    if (samples.empty())
        return {127.5, 255.0};
    std::ranges::sort(samples);
    const std::size_t last = samples.size() - 1;
    // The 1st and 99th percentiles keep a few extreme pixels, such as markers, from stretching the
    // window. With 1001 samples these are entries 10 and 990.
    const double lo = samples[static_cast<std::size_t>(static_cast<double>(last) * 0.01)];
    const double hi = samples[static_cast<std::size_t>(static_cast<double>(last) * 0.99)];
    // A flat picture has hi equal to lo; the minimum width of 1 keeps the caller's division
    // defined.
    return {(lo + hi) / 2.0, std::max(hi - lo, 1.0)};
}

std::expected<CephDicomPicture, CephImageSourceError> decodeDicomCephImage(const dicom::DicomFile& file)
{
    const dicom::DicomMetadata& meta = file.metadata();
    const dicom::PixelFormat& format = meta.pixelFormat;
    if (format.rows < 1 || format.columns < 1)
        return std::unexpected(failure(Kind::invalidDimensions));
    if (format.samplesPerPixel != 1 || (format.bitsAllocated != 8 && format.bitsAllocated != 16))
        return std::unexpected(failure(Kind::unsupportedPixelFormat));
    // Checked before anything the size of the picture is allocated.
    if (!cephSizeAllowed(format.columns, format.rows))
        return std::unexpected(failure(Kind::invalidDimensions));
    const std::size_t count = static_cast<std::size_t>(format.rows) * static_cast<std::size_t>(format.columns);

    // Samples as words: decoded frames hold two little-endian bytes each, native
    // data bitsAllocated / 8 bytes in the file's byte order.
    codec::SampleBuffer decoded;
    // Only a view: for a compressed file it points into `decoded`, which is therefore declared
    // outside the branch and must outlive the mapping loop.
    std::span<const std::uint8_t> bytes;
    std::size_t bytesPerSample = 2;
    bool bigEndian = false;
    dicom::NativePixelReader reader;
    if (file.isCompressed()) {
        auto frame = dicom::decodeFrame(file, 0);
        if (!frame)
            return std::unexpected(CephImageSourceError{Kind::passedOn, frame.error().message()});
        decoded = std::move(*frame);
        bytes = decoded.bytes();
    } else {
        auto native = reader.read(file);
        if (!native)
            return std::unexpected(CephImageSourceError{Kind::passedOn, native.error().message()});
        bytes = *native;
        bytesPerSample = static_cast<std::size_t>(format.bitsAllocated / 8);
        bigEndian = format.isBigEndian;
    }
    // Extra trailing bytes are accepted, too few are refused; the later loops index up to `count`
    // without checking again.
    if (bytes.size() / bytesPerSample < count)
        return std::unexpected(failure(Kind::unsupportedPixelFormat));

    // Without a stored bit count the allocated one applies, so `bits` is at least 1 and the mask
    // is never empty.
    const int bits = format.bitsStored > 0 ? format.bitsStored : format.bitsAllocated;
    const int n = std::clamp(bits, 1, 16);
    const std::uint32_t mask = bits >= 16 ? 0xFFFFu : (1u << bits) - 1u;
    const double slope = dicom::usableRescaleSlope(meta.rescaleSlope);
    const auto rescaled = [&](std::uint32_t sample) {
        std::int64_t v = sample & mask;
        // Sign extension from the top stored bit: with 12 bits, 0xFFF has bit 11 set and becomes
        // 4095 − 4096 = −1.
        if (format.isSigned && (v & (std::int64_t{1} << (n - 1))))
            v -= std::int64_t{1} << n;
        return static_cast<double>(v) * slope + meta.rescaleIntercept;
    };
    const auto sampleAt = [&](std::size_t i) -> std::uint32_t {
        if (bytesPerSample == 1)
            return bytes[i];
        const std::uint8_t first = bytes[2 * i], second = bytes[2 * i + 1];
        return bigEndian ? (std::uint32_t{first} << 8 | second) : (std::uint32_t{second} << 8 | first);
    };

    // Every sample maps through one table of at most 65 536 entries.
    const std::size_t levels = std::size_t{mask} + 1;
    std::vector<double> valueOf(levels);
    for (std::size_t s = 0; s < levels; ++s)
        valueOf[s] = rescaled(static_cast<std::uint32_t>(s));
    const std::size_t stride = count >= 50000 ? count / 50000 : 1;
    std::vector<double> sampled;
    sampled.reserve(count / stride + 1);
    // The mask drops bits above the stored ones, which may hold unrelated data, and also keeps the
    // index inside the table.
    for (std::size_t i = 0; i < count; i += stride)
        sampled.push_back(valueOf[sampleAt(i) & mask]);
    // Under 100 000 values the window takes every one of these samples, which are
    // the values its own stride would pick from the whole picture.
    const auto [c, w] = cephDicomWindow(sampled, meta);
    // White for the least value: MONOCHROME1, or a Presentation LUT Shape of INVERSE, which
    // a digital X-ray writer gives its MONOCHROME1 films too (the two are one inversion,
    // as viewers read them) and some give MONOCHROME2 films shown as negatives.
    const bool leastIsWhite = meta.isMonochrome1 || meta.presentationLutShape == "INVERSE";

    std::vector<std::uint8_t> byteOf(levels);
    for (std::size_t s = 0; s < levels; ++s) {
        double x = valueOf[s];
        if (!std::isfinite(x)) {
            byteOf[s] = 0; // a value that is no number shows as black
            continue;
        }
        if (leastIsWhite)
            x = 2.0 * c - x;
        const double t = (x - (c - w / 2.0)) / w;
        // Values outside the window saturate. Capping t at 1 before scaling keeps the rounded
        // result within a byte; the middle of the window, 0.5, gives 128.
        byteOf[s] = t <= 0.0 ? 0 : static_cast<std::uint8_t>(std::round(255.0 * std::min(1.0, t)));
    }
    CephDicomPicture picture;
    picture.image.width = format.columns;
    picture.image.height = format.rows;
    core::resizeLarge(picture.image.pixels, count);
    std::uint8_t* target = picture.image.pixels.data();
    const std::uint8_t* source = bytes.data();
    const std::uint8_t* table = byteOf.data();
    const bool oneByte = bytesPerSample == 1;
    // One loop per sample layout, over chunks of the picture in parallel. Everything
    // the loops read is a local copy: a store through a byte pointer could alias any
    // captured reference and force a reload per pixel.
    core::parallelForRange(
        0, count,
        [target, source, table, mask, oneByte, bigEndian](std::size_t first, std::size_t last) {
            // Each chunk writes only its own range of the target and just reads the tables, so the
            // chunks need no locking.
            if (oneByte) {
                for (std::size_t i = first; i < last; ++i)
                    target[i] = table[source[i] & mask];
            } else if (bigEndian) {
                for (std::size_t i = first; i < last; ++i)
                    target[i] = table[(std::uint32_t{source[2 * i]} << 8 | source[2 * i + 1]) & mask];
            } else {
                for (std::size_t i = first; i < last; ++i)
                    target[i] = table[(std::uint32_t{source[2 * i + 1]} << 8 | source[2 * i]) & mask];
            }
        },
        std::size_t{1} << 20);
    // A missing scale does not fail the decoding; the picture is returned without one.
    picture.scale = dicomCephPixelSize(meta);
    return picture;
}

// Counts the pixels darker than near-white in every row and column, then spans the first to the
// last row and column with enough of them. None means there is nothing to crop: bad dimensions, a
// blank picture, or content that reaches every edge.
std::optional<CephCropRect> cephContentCropRect(std::span<const std::uint8_t> bytes, int width, int height,
                                                std::size_t bytesPerRow)
{
    // The last row need not be padded to the full bytesPerRow, so only `width` bytes are required
    // of it.
    if (width <= 0 || height <= 0 || bytesPerRow < static_cast<std::size_t>(width) ||
        bytes.size() < bytesPerRow * static_cast<std::size_t>(height - 1) + static_cast<std::size_t>(width))
        return std::nullopt;
    std::vector<int> rowDark(static_cast<std::size_t>(height)), columnDark(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bytes.data() + bytesPerRow * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x)
            if (row[x] <= 229) {
                ++rowDark[static_cast<std::size_t>(y)];
                ++columnDark[static_cast<std::size_t>(x)];
            }
    }
    // A row needs several dark pixels to count, so a lone speck does not widen the crop. The limit
    // grows with the side: 3 up to about 1200 pixels, 6 at 2400.
    const int rowThreshold = width < 1200 ? 3 : width / 400;
    const int columnThreshold = height < 1200 ? 3 : height / 400;
    const auto firstLast = [](const std::vector<int>& counts, int threshold) -> std::optional<std::pair<int, int>> {
        const auto first = std::ranges::find_if(counts, [&](int c) { return c >= threshold; });
        if (first == counts.end())
            return std::nullopt;
        const auto last = std::find_if(counts.rbegin(), counts.rend(), [&](int c) { return c >= threshold; });
        // The second number is one past the last match, because a reverse iterator's distance to
        // rend is its index plus one. Counts 0, 5, 5, 0 with threshold 3 give 1 and 3.
        return std::pair{static_cast<int>(first - counts.begin()), static_cast<int>(counts.rend() - last)};
    };
    const auto rows = firstLast(rowDark, rowThreshold);
    const auto columns = firstLast(columnDark, columnThreshold);
    if (!rows || !columns)
        return std::nullopt;
    const auto [top, bottomEnd] = *rows;
    const auto [left, rightEnd] = *columns;
    const int longer = std::max(width, height);
    const int margin = longer >= 400 ? longer / 100 : 4;
    // With the margin added the crop would cover the whole picture, so none is reported.
    if (top - margin <= 0 && left - margin <= 0 && rightEnd + margin >= width && bottomEnd + margin >= height)
        return std::nullopt;
    const int x = std::max(left - margin, 0);
    const int y = std::max(top - margin, 0);
    // The far edges are clamped before the origin is subtracted. For a picture 1000 wide with
    // content from 100 to 900 and a margin of 10, x is 90 and the width 820.
    return CephCropRect{x, y, std::min(rightEnd + margin, width) - x, std::min(bottomEnd + margin, height) - y};
}

// One segment gives a single size for both axes; two are solved for separate x and y sizes. Any
// unusable segment rejects the whole calibration instead of being skipped.
std::optional<std::pair<double, double>> cephCalibrationPixelSize(const std::vector<CephCalibrationSegment>& segments,
                                                                  double sourceWidthPx, double sourceHeightPx)
{
    if (!(sourceWidthPx > 0.0) || !(sourceHeightPx > 0.0) || segments.empty() || segments.size() > 2)
        return std::nullopt;
    struct Measured {
        double u, v, length;
    };
    std::vector<Measured> measured;
    for (const CephCalibrationSegment& s : segments) {
        const double u = sourceWidthPx * (s.b.x - s.a.x);
        const double v = sourceHeightPx * (s.b.y - s.a.y);
        const double pixels = std::hypot(u, v);
        // A segment under 2 pixels is too short to measure from, and a zero length would put zero
        // into the division below.
        if (!std::isfinite(s.lengthMM) || !(s.lengthMM > 0.0) || !std::isfinite(pixels) || pixels < 2.0)
            return std::nullopt;
        measured.push_back({u, v, s.lengthMM});
    }
    if (measured.size() == 1) {
        // 100 mm drawn over 500 pixels gives 0.2 mm per pixel on both axes.
        const double k = measured[0].length / std::hypot(measured[0].u, measured[0].v);
        return std::pair{k, k};
    }
    // L² = X²u² + Y²v² for both segments.
    const auto& [u0, v0, l0] = measured[0];
    const auto& [u1, v1, l1] = measured[1];
    const double det = u0 * u0 * v1 * v1 - v0 * v0 * u1 * u1;
    // The squares lose the sign of the slope, so besides parallel segments a mirrored pair at +45°
    // and −45° also gives a zero determinant. The relative limit demands one segment clearly
    // flatter than the other, whatever their lengths.
    if (std::fabs(det) < 0.3 * (u0 * u0 + v0 * v0) * (u1 * u1 + v1 * v1))
        return std::nullopt;
    // Cramer's rule for X² and Y². A horizontal 500 pixels for 100 mm and a vertical 400 pixels
    // for 80 mm give 0.04 for both, so 0.2 mm per pixel each way.
    const double x2 = (l0 * l0 * v1 * v1 - l1 * l1 * v0 * v0) / det;
    const double y2 = (u0 * u0 * l1 * l1 - u1 * u1 * l0 * l0) / det;
    // Lengths that contradict each other can make a square zero or negative, which no real pixel
    // size satisfies.
    if (!(x2 > 0.0) || !(y2 > 0.0))
        return std::nullopt;
    const double x = std::sqrt(x2), y = std::sqrt(y2);
    // Sizes more than 1.5 times apart are refused as a calibration, even though the equations have
    // a solution.
    if (std::max(x, y) / std::min(x, y) > 1.5)
        return std::nullopt;
    return std::pair{x, y};
}

} // namespace quor::ceph
