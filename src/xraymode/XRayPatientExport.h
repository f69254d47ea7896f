// SPDX-License-Identifier: LicenseRef-Quor
// Writing images out of the X-ray mode: one image's source, view or DICOM, and a new
// numbered folder of all images as their sources or as PNG views.
#pragma once

#include "xraymode/XRayImage.h"

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quor::xraymode {

/// One image as it is exported: with its current adjustments, markup and notes.
struct XRayExportItem {
    XRayImage image;
    xray::XRayAdjustments adjustments;
    xray::XRayMarkup markup;
    xray::XRayImageNotes notes;
};

/// The extension of a content type: "dcm" for DICOM, "tiff", "png", "jpeg", else "img".
std::string extensionOf(std::string_view contentType);
/// The source's extension of an image (a sensor image's source is a TIFF).
std::string sourceExtension(const XRayImage& image);

/// What a single-image export writes.
enum class XRayExportKind { source, viewPNG, dicom16, dicomWithPatient };
/// The file name the save panel suggests: the title, "-вид" for the PNG view, then
/// "." and the extension ("dcm" for DICOM, the source's own, "png" for the view).
std::string suggestedExportName(const XRayImage& image, XRayExportKind kind);

/// Writes the image's source: a file's bytes unchanged, a sensor frame as 16-bit TIFF.
std::expected<void, std::string> writeSource(const XRayImage& image, const std::filesystem::path& target);
/// Writes the image as shown (adjustments and marks) as a PNG file.
std::expected<void, std::string> writeViewPNG(const XRayImage& image, const xray::XRayAdjustments& adjustments,
                                              const xray::XRayMarkup& markup, bool original,
                                              const std::filesystem::path& target);
/// Writes a sensor image as a single-frame DICOM file, with the card's data when given;
/// a file image gives the export failure.
std::expected<void, std::string> writeDICOM(const XRayImage& image, const xray::XRayPatient* patient,
                                            const std::filesystem::path& target);

/// Writes the items as "001.<ext>" onwards into a hidden folder of `folder` and moves it
/// to "Quor-XRay-" and 8 hex digits; nothing stays behind on failure. Gives the new folder.
std::expected<std::filesystem::path, std::string> exportXRayImages(const std::vector<XRayExportItem>& items,
                                                                   bool rendered, const std::filesystem::path& folder);

} // namespace quor::xraymode
