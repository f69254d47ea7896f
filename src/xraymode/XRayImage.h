// SPDX-License-Identifier: LicenseRef-Quor
// One radiograph of the X-ray mode: its upright previews, where its pixels came
// from, its pixel size and date; reading it from a file and rendering it.
#pragma once

#include "core/GrayImage.h"
#include "core/Uuid.h"
#include "sensor/PexamorCorrectedFrame.h"
#include "xray/XRayImageFailure.h"
#include "xray/XRayRecords.h"

#include <QtGui/QImage>
#include <QtGui/QTransform>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quor::xraymode {

/// The content types the mode tells apart.
namespace XRayContentType {
inline constexpr char tiff[] = "public.tiff";
inline constexpr char png[] = "public.png";
inline constexpr char jpeg[] = "public.jpeg";
} // namespace XRayContentType

/// A frame from the sensor, with the capture it came from (none when reopened from the library).
struct XRaySensorOrigin {
    std::shared_ptr<const sensor::PexamorCorrectedFrame> frame;
    std::optional<core::Uuid> captureID;
};
/// A file's whole bytes and its content type.
struct XRayFileOrigin {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::string contentType;
};
using XRayImageOrigin = std::variant<XRaySensorOrigin, XRayFileOrigin>;

/// The current time as the library stores it.
xray::XRayDate xrayNow();

/// Where loading a file stopped: an image failure, or a file system error with its sentence.
struct XRayLoadError {
    std::string message;
};

/// An immutable image value; the workspace keeps its edits beside it by `id`.
struct XRayImage {
    core::Uuid id;
    std::string title;
    QImage preview;   ///< upright, full size: what the canvas and the exports start from
    QImage thumbnail; ///< for the strip; may share `preview`
    std::optional<QImage> originalPreview; ///< the unprocessed view of a sensor frame
    XRayImageOrigin origin;
    std::optional<xray::XRayPixelSize> calibratedPixelSize;
    xray::XRayDate date;

    bool isSensorImage() const { return std::holds_alternative<XRaySensorOrigin>(origin); }

    /// Reads a file of at most 64 MiB: DICOM (by name or marker), else a single-image
    /// TIFF, PNG or JPEG of at most 16,000,000 pixels. `title` defaults to the file name
    /// without its extension. Reads loop until the end or one byte over the limit.
    static std::expected<XRayImage, XRayLoadError> loadFile(const std::filesystem::path& file, const core::Uuid& id,
                                                            std::optional<std::string> title, xray::XRayDate date);
    /// The same from bytes already read; `name` decides the DICOM recognition by extension.
    static std::expected<XRayImage, XRayLoadError> fromBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                             const std::filesystem::path& name, const core::Uuid& id,
                                                             std::string title, xray::XRayDate date);
    /// A sensor image: the processed display view, or the unprocessed one when that
    /// cannot be made; `rendering` when neither can.
    static std::expected<XRayImage, xray::XRayImageFailure>
    fromFrame(std::shared_ptr<const sensor::PexamorCorrectedFrame> frame, const core::Uuid& id, std::string title,
              xray::XRayDate date, std::optional<core::Uuid> captureID);
    /// A 16-bit grey picture stretched linearly from its smallest (0) to its largest
    /// sample (255); a uniform picture comes back unchanged.
    static QImage stretchedGrayPreview(const QImage& gray16);
    /// A picture of 16 bits per channel (colour, or grey with alpha) stretched the same
    /// way: the least colour sample of its visible pixels black, the largest white, one
    /// scale for the three channels so that colours keep their balance; a grey picture
    /// comes out grey, the alpha channel is kept, and a uniform picture comes back unchanged.
    static QImage stretchedDeepPreview(const QImage& deep);

    /// The library's source kind and source bytes of the image.
    xray::XRayLibraryEntry::Source sourceKind() const;
    std::vector<std::uint8_t> sourceBytes() const;
};

/// The picture with the adjustments applied (the very same picture for the identity).
std::expected<QImage, xray::XRayImageFailure> renderAdjusted(const QImage& source,
                                                            const xray::XRayAdjustments& adjustments);
/// The adjustments and marks burnt into one opaque picture.
std::expected<QImage, xray::XRayImageFailure> renderForExport(const XRayImage& image,
                                                             const xray::XRayAdjustments& adjustments,
                                                             const xray::XRayMarkup& markup, bool original);

/// The EXIF orientation (1 to 8) of the adjustments' turn and mirror.
int exifOrientation(const xray::XRayAdjustments& adjustments);
/// The transform that shows a picture in an EXIF orientation (about the origin).
QTransform orientationTransform(int exifOrientation);

/// Conversions at the Qt boundary of the display chain (the colour picture is made in
/// XRayImageChain.cpp, apart from the Qt keywords).
xray::XRayRgbImage toRgbImage(const QImage& image);
QImage toQImage(const xray::XRayRgbImage& image);
QImage toQImage(const core::GrayImage& image);

} // namespace quor::xraymode
