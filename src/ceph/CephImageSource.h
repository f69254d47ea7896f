// SPDX-License-Identifier: LicenseRef-Quor
// The Qt-free half of importing a ready-made cephalogram: DICOM to 8-bit grey,
// the scale a DICOM header gives, the white-margin crop of a rendered page and the
// pixel size from calibration segments.
#pragma once

#include "core/Vec2.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quor::dicom {
class DicomFile;
struct DicomMetadata;
} // namespace quor::dicom

namespace quor::ceph {

/// Why a cephalogram could not be imported or stored, with the sentence the user
/// sees. `passedOn` carries the DICOM decoder's own sentence.
struct CephImageSourceError {
    enum class Kind {
        unsupportedImage,
        invalidDimensions,
        unsupportedPixelFormat,
        unableToSave,
        invalidPDF,
        lockedPDF,
        emptyPDF,
        pdfPageOutOfRange,
        fileTooLarge, ///< larger than `kMaxCephFileBytes`, told before it is read
        notAFile,     ///< a folder, a named pipe or a device picked as a picture
        passedOn,
    };
    Kind kind;
    std::string passedMessage;
    std::string message() const;
    bool operator==(const CephImageSourceError&) const = default;
};

/// The warning shown beside a scale taken from a DICOM header unconfirmed.
extern const char* const kCephDicomScaleNote;

/// The largest picture any import makes: each side and the pixel count are
/// capped before anything is allocated, and a stored scale may not be more than
/// `kMaxPixelRatio` times finer on one axis than on the other.
inline constexpr int kMaxCephSide = 30000;
inline constexpr std::int64_t kMaxCephPixels = 150'000'000;
inline constexpr double kMaxPixelRatio = 4.0;
/// The largest picture file an import reads. Cephalograms are a few to some tens of
/// megabytes (a 16-bit DICOM of the largest sensor, a scanned PDF page); the largest
/// picture the limits above allow, 150 million 8-bit grey pixels uncompressed, fits too.
inline constexpr std::uint64_t kMaxCephFileBytes = 512ULL << 20;
bool cephSizeAllowed(std::int64_t width, std::int64_t height);

/// An 8-bit grey picture, rows top to bottom, `width` bytes per row.
struct CephGrayImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

struct CephPixelScale {
    std::pair<double, double> pixelSizeMM; ///< x (between columns), y (between rows)
    std::optional<std::string> scaleNote;
    bool operator==(const CephPixelScale&) const = default;
};

/// The scale a header gives. Pixel Spacing holds the row spacing first, so x is
/// its second value. Pixel Spacing is taken as it is when its calibration type is
/// set or it differs from the imager spacing by more than 1 %; an uncorrected one
/// is divided by a usable magnification (1...2) or marked with the scale note.
/// Without Pixel Spacing, the imager spacing over a usable magnification; else none.
std::optional<CephPixelScale> dicomCephPixelSize(const dicom::DicomMetadata& metadata);

/// The header's window when finite with a positive width, else the 1st and 99th
/// percentiles of at most about 50 000 sampled values ((127.5, 255) without any).
std::pair<double, double> cephDicomWindow(std::span<const double> values, const dicom::DicomMetadata& metadata);

struct CephDicomPicture {
    CephGrayImage image;
    std::optional<CephPixelScale> scale;
};

/// The first frame of a single-sample 8- or 16-bit DICOM image as windowed 8-bit
/// grey (MONOCHROME1 inverted about the window centre), with the header's scale.
std::expected<CephDicomPicture, CephImageSourceError> decodeDicomCephImage(const dicom::DicomFile& file);

struct CephCropRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const CephCropRect&) const = default;
};

/// The part of a rendered grey page that holds dark content, with a margin; none
/// when nothing or everything would be cut.
std::optional<CephCropRect> cephContentCropRect(std::span<const std::uint8_t> bytes, int width, int height,
                                                std::size_t bytesPerRow);

/// A segment the user drew on the picture (ends in fractions of the displayed
/// image) and its true length.
struct CephCalibrationSegment {
    core::Vec2 a;
    core::Vec2 b;
    double lengthMM = 0.0;
    bool operator==(const CephCalibrationSegment&) const = default;
};

/// Millimetres per source pixel along x and y from one segment (square pixels) or
/// two (one scale per axis); none when the segments cannot tell it or the two axes
/// differ by more than 1.5 times.
std::optional<std::pair<double, double>> cephCalibrationPixelSize(const std::vector<CephCalibrationSegment>& segments,
                                                                  double sourceWidthPx, double sourceHeightPx);

} // namespace quor::ceph
