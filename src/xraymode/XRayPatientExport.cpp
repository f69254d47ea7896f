// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/XRayPatientExport.h"

#include "archive/FileErrorText.h"

#include "platform/ExportFile.h"
#include "xray/XRayDICOM.h"
#include "xray/XRayLibraryFormat.h"

#include <QtCore/QBuffer>

#include <system_error>

namespace quor::xraymode {

namespace {

// Through the export journal: the part of a write the program did not live to finish is
// swept at the next start, not left hidden beside the user's file.
std::expected<void, std::string> writeBytes(const std::filesystem::path& target, std::string_view bytes)
{
    if (auto written = platform::writeExportFile(target, bytes, platform::exportJournalFolder()); !written)
        return std::unexpected("Не удалось записать файл «" + target.filename().string() + "»: " + written.error() +
                               ".");
    return {};
}

std::string_view asText(const std::vector<std::uint8_t>& bytes)
{
    // The view only points into the vector, which must stay alive and unchanged until the write is
    // done.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

std::string extensionOf(std::string_view contentType)
{
    if (contentType == xray::XRayDICOM::contentType)
        return "dcm";
    if (contentType == XRayContentType::tiff)
        return "tiff";
    if (contentType == XRayContentType::png)
        return "png";
    if (contentType == XRayContentType::jpeg)
        return "jpeg";
    // A content type outside the known ones still gets an extension, so the file name is never
    // left without one.
    return "img";
}

std::string sourceExtension(const XRayImage& image)
{
    if (const auto* file = std::get_if<XRayFileOrigin>(&image.origin))
        return extensionOf(file->contentType);
    // Images that did not come from a file are written by `writeSource` as TIFF, and the name has
    // to agree with that.
    return "tiff";
}

std::string suggestedExportName(const XRayImage& image, XRayExportKind kind)
{
    switch (kind) {
    case XRayExportKind::source: return image.title + "." + sourceExtension(image);
    // The suffix keeps the rendered view apart from a PNG source: the title "A" gives "A-вид.png"
    // here and "A.png" for the source. Both DICOM kinds share one name, as they differ only in
    // content.
    case XRayExportKind::viewPNG: return image.title + "-вид.png";
    case XRayExportKind::dicom16:
    case XRayExportKind::dicomWithPatient: return image.title + ".dcm";
    }
    return image.title;
}

std::expected<void, std::string> writeSource(const XRayImage& image, const std::filesystem::path& target)
{
    // An image from a file goes out as its stored bytes, with no decoding or new compression, and
    // without adjustments or markup.
    if (const auto* file = std::get_if<XRayFileOrigin>(&image.origin))
        return writeBytes(target, file->bytes ? asText(*file->bytes) : std::string_view());
    // `std::get` throws when the variant holds something else, so a further kind of origin needs
    // its own branch before this line.
    const auto& sensor = std::get<XRaySensorOrigin>(image.origin);
    if (!sensor.frame)
        return std::unexpected(std::string(xray::failureMessage(xray::XRayImageFailure::exportImage)));
    // The frame writes its TIFF straight to the target, not through `writeBytes`, and its error
    // text is handed on unchanged.
    if (auto written = sensor.frame->writeTIFF(target); !written)
        return std::unexpected(written.error().text);
    return {};
}

std::expected<void, std::string> writeViewPNG(const XRayImage& image, const xray::XRayAdjustments& adjustments,
                                              const xray::XRayMarkup& markup, bool original,
                                              const std::filesystem::path& target)
{
    // Rendering and PNG encoding finish in memory before the target is touched, so a failure in
    // either leaves an existing file there as it was.
    auto view = renderForExport(image, adjustments, markup, original);
    if (!view)
        return std::unexpected(std::string(xray::failureMessage(view.error())));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!view->save(&buffer, "PNG"))
        return std::unexpected(std::string(xray::failureMessage(xray::XRayImageFailure::exportImage)));
    return writeBytes(target, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
}

std::expected<void, std::string> writeDICOM(const XRayImage& image, const xray::XRayPatient* patient,
                                            const std::filesystem::path& target)
{
    // DICOM is built from the sensor's pixels, so an image that came from a file, or a sensor
    // image without its frame, is refused here.
    const auto* sensor = std::get_if<XRaySensorOrigin>(&image.origin);
    if (!sensor || !sensor->frame)
        return std::unexpected(std::string(xray::failureMessage(xray::XRayImageFailure::exportImage)));
    auto bytes = xray::XRayDICOM::fileData(sensor->frame->pixels, image.id, image.date, patient);
    if (!bytes)
        return std::unexpected(std::string(xray::failureMessage(bytes.error())));
    return writeBytes(target, asText(*bytes));
}

std::expected<std::filesystem::path, std::string> exportXRayImages(const std::vector<XRayExportItem>& items,
                                                                   bool rendered, const std::filesystem::path& folder)
{
    // One random id names both the hidden folder and the final one, which ties the two names of
    // one export together.
    const core::Uuid id = core::Uuid::random();
    const std::filesystem::path staging = folder / xray::exportStagingFolderName(id);
    const std::filesystem::path final = folder / xray::exportFolderName(id);
    // The hidden folder goes on every way out, and a killed export's at the next start.
    auto assembly = platform::ExportFolder::make(staging, platform::exportJournalFolder());
    if (!assembly)
        return std::unexpected("Не удалось создать папку для снимков: " + archive::describeFileError(assembly.error()) +
                               ".");
    int number = 0;
    for (const XRayExportItem& item : items) {
        // Counted before use, so files are numbered from 1 in the order of the items, and images
        // with equal titles cannot collide.
        ++number;
        // Rendered exports are all PNG. Otherwise each file keeps its own type, so one folder can
        // hold a "jpeg" beside a "tiff".
        const std::string extension = rendered ? std::string("png") : sourceExtension(item.image);
        const std::filesystem::path file = staging / xray::exportFileName(number, extension);
        const auto written = rendered ? writeViewPNG(item.image, item.adjustments, item.markup, false, file)
                                      : writeSource(item.image, file);
        // The first failure ends the whole export, and the files already written go with the
        // hidden folder: the user gets all the images or none.
        if (!written)
            return std::unexpected(written.error());
    }
    // Comes after the last file, so the final name never stands for a half-filled folder.
    const std::error_code error = assembly->publish(final);
    // Systems differ in which of these two codes they report for a name already taken, so both
    // lead to the same message.
    if (error == std::errc::file_exists || error == std::errc::directory_not_empty)
        return std::unexpected(std::string("Папка «") + final.filename().string() + "» уже существует.");
    if (error)
        return std::unexpected("Не удалось сохранить папку снимков: " + archive::describeFileError(error) + ".");
    return final;
}

} // namespace quor::xraymode
