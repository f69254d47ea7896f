// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/PdfPages.h"

#include "platform/PluginLibrary.h"

namespace quor::cephview {

std::expected<std::unique_ptr<PdfPages>, PdfOpenError> openPdfPages(const std::filesystem::path& file)
{
    const auto entry = platform::PluginLibrary::entry<PdfPagesPlugin::Entry>(
        platform::PluginLibrary::pathOf(PdfPagesPlugin::fileName), PdfPagesPlugin::entryName);
    if (!entry)
        return std::unexpected(PdfOpenError::noPlugin);
    const std::string name = file.string();
    // Starts as a failure, so an entry point that leaves it untouched reads as `invalid`.
    PdfPagesPlugin::Status status = PdfPagesPlugin::Status::invalid;
    // The pointer is owned at once, so a document that comes with a failing status is deleted on
    // the early returns. The bytes of the path are read as UTF-8.
    std::unique_ptr<PdfPages> document((*entry)(QString::fromUtf8(name.data(), qsizetype(name.size())), status));
    if (status == PdfPagesPlugin::Status::locked)
        return std::unexpected(PdfOpenError::locked);
    if (status != PdfPagesPlugin::Status::opened || !document)
        return std::unexpected(PdfOpenError::invalid);
    return document;
}

} // namespace quor::cephview
