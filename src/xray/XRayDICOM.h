// SPDX-License-Identifier: LicenseRef-Quor
// Single-frame X-ray DICOM: recognising, reading into an 8-bit grey picture with
// its pixel size, and writing a corrected sensor frame as Secondary Capture.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/GrayImage.h"
#include "core/Uuid.h"
#include "xray/XRayImageFailure.h"
#include "xray/XRayRecords.h"

namespace quor::dicom {
struct DicomMetadata;
}

namespace quor::xray::XRayDICOM {

/// The content type of DICOM files in the X-ray mode.
inline constexpr std::string_view contentType = "org.nema.dicom";
/// A written frame: 576 columns by 846 rows.
inline constexpr int frameColumns = 576;
inline constexpr int frameRows = 846;
inline constexpr std::size_t frameSampleCount = 487'296;
/// Reading refuses pictures of more pixels than this.
inline constexpr std::int64_t maxPixelCount = 16'000'000;

/// "Откройте однокадровый монохромный DICOM с 8- или 16-битными пикселями."
extern const std::string_view unsupportedMessage;

/// A refused file: `unsupported` for a file that parses but is not a single-frame
/// monochrome 8- or 16-bit image; `passedOn` carries the parser's or converter's sentence.
struct Failure {
    enum class Kind { unsupported, passedOn };
    Kind kind = Kind::unsupported;
    std::string passedMessage;
    std::string message() const;
    bool operator==(const Failure&) const = default;
};

struct Picture {
    core::GrayImage picture;
    std::optional<XRayPixelSize> pixelSize; ///< millimetres, horizontal then vertical
};

/// Yes for a file named ".dcm" or ".dicom" (any case), else for "DICM" at offset 128.
bool isDICOM(std::span<const std::uint8_t> bytes, const std::filesystem::path& url);

/// Whether `file`, whatever its name, is a film this reader opens, judged by its content:
/// the DICOM preamble, a single-frame monochrome 8- or 16-bit image, and no place in a
/// patient-space volume (a CT slice carries its position and orientation; a projection film
/// carries neither). Sensors and archives often write films without an extension. Reads at
/// most the header of a file no larger than a film can be; false on any doubt.
bool isFilmByContent(const std::filesystem::path& file);

/// Reads one single-frame monochrome image. No partial result on failure.
std::expected<Picture, Failure> read(std::span<const std::uint8_t> bytes, const std::filesystem::path& url);

/// The pixel size the header confirms (Pixel Spacing with a calibration type or
/// differing from the imager spacing, else a spacing over a usable magnification).
std::optional<XRayPixelSize> pixelSize(const dicom::DicomMetadata& metadata);

/// The bytes of a Secondary Capture Part-10 file of a corrected sensor frame
/// (row by row, 576 x 846 samples) with the card's values when a card is given.
/// The same arguments always give the same bytes.
std::expected<std::vector<std::uint8_t>, XRayImageFailure>
fileData(std::span<const std::uint16_t> frame, const core::Uuid& imageId, XRayDate date, const XRayPatient* card);

/// The name as written into Patient's Name: "^", "=", "\" and line breaks become
/// spaces, then the first 64 characters (user-perceived characters) are kept, and of
/// them no more than fit in 64 UTF-8 bytes.
std::string dicomPatientName(std::string_view name);
/// The Patient ID: the chart number, or the card id when there is none; "\" becomes
/// a space; cut as the name is.
std::string dicomPatientID(const XRayPatient& card);

} // namespace quor::xray::XRayDICOM
