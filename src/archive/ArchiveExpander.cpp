// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/ArchiveExpander.h"

#include "archive/RarExtractor.h"
#include "archive/SevenZipArchive.h"
#include "archive/SevenZipExtractor.h"
#include "archive/ZipExtractor.h"
#include "core/Text.h"

namespace quor::archive::ArchiveExpander {

namespace {

// Picks an archive's kind from its file name, looking inside only for an ".exe", and hands the
// unpacking to the extractor for that kind. The extractors fail with error types of their own,
// which withKind turns into one ArchiveError carrying the kind and the message. Nothing is kept
// between calls.
template <typename Error>
std::expected<void, ArchiveError> withKind(ArchiveKind kind, const std::expected<void, Error>& result)
{
    if (result)
        return {};
    return std::unexpected(ArchiveError{kind, result.error().message()});
}

} // namespace

std::optional<ArchiveKind> kindOf(const std::filesystem::path& file)
{
    // Only the last extension counts, in any case: "SCAN.ZIP" gives zip, but "scan.7z.001" gives
    // ".001" and so nullopt.
    const std::string extension = core::toLowerAscii(file.extension().string());
    if (extension == ".zip")
        return ArchiveKind::zip;
    if (extension == ".rar")
        return ArchiveKind::rar;
    if (extension == ".7z")
        return ArchiveKind::sevenZip;
    if (extension == ".exe") {
        // A plain 7z file renamed ".exe" (offset 0) is no program; it stays unopened.
        const auto offset = SevenZipArchive::archiveOffset(file);
        // No offset and offset 0 both fall through to nullopt; an offset of 4096 would give
        // sevenZip.
        if (offset && *offset > 0)
            return ArchiveKind::sevenZip;
    }
    return std::nullopt;
}

std::expected<void, ArchiveError> expand(ArchiveKind kind, const std::filesystem::path& archive,
                                         const std::filesystem::path& destination, const ProgressReceiver& progress,
                                         std::stop_token cancel)
{
    switch (kind) {
    case ArchiveKind::rar:
        return withKind(kind, RarExtractor::extract(archive, destination, progress, std::move(cancel)));
    case ArchiveKind::sevenZip:
        return withKind(kind, SevenZipExtractor::extract(archive, destination, kSevenZipMapThreshold, progress,
                                                         std::move(cancel)));
    // Leaves the switch for the shared return below, so the function ends in a return for any
    // value of `kind`.
    case ArchiveKind::zip:
        break;
    }
    return withKind(kind, ZipExtractor::extract(archive, destination, progress, std::move(cancel)));
}

} // namespace quor::archive::ArchiveExpander
