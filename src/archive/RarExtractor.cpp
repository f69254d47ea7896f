// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/RarExtractor.h"

#include "archive/EntryPath.h"
#include "archive/RarArchive.h"

namespace quor::archive::RarExtractor {

namespace {

using RarError = RarExtractorError;
using RarKind = RarExtractorError::Kind;

// Unpacks a RAR archive in two passes: the names and declared sizes from the listing are tested
// first, and only then does a single call write anything. The destination folder is created before
// the archive is opened, so a refused archive still leaves that folder behind. This helper turns
// the archive reader's failures during the second pass into the extractor's own kinds, carrying
// over only the field each kind uses.
RarError fromExtraction(const RarArchive::Error& error)
{
    switch (error.kind) {
    case RarArchive::Error::Kind::unsafePath:
        return RarError::withText(RarKind::unsafePath, error.description);
    case RarArchive::Error::Kind::entryTooLarge:
        return RarError::withSize(RarKind::entryTooLarge, error.size);
    case RarArchive::Error::Kind::archiveTooLarge:
        return RarError::withSize(RarKind::archiveTooLarge, error.size);
    case RarArchive::Error::Kind::cancelled:
        return RarError::of(RarKind::cancelled);
    case RarArchive::Error::Kind::failed:
        break;
    }
    return RarError::withText(RarKind::extractFailed, error.description);
}

} // namespace

std::expected<void, RarExtractorError> validateEntryName(std::string_view name)
{
    if (!EntryPath::safeRelativePath(name))
        return std::unexpected(RarError::withText(RarKind::unsafePath, std::string(name)));
    return {};
}

std::expected<void, RarExtractorError> extract(const std::filesystem::path& archive,
                                               const std::filesystem::path& destination,
                                               const ProgressReceiver& progress, std::stop_token cancel)
{
    std::error_code folderError;
    std::filesystem::create_directories(destination, folderError);
    if (folderError) {
        RarError error = RarError::of(RarKind::folderFailed);
        error.path = destination;
        error.fileError = folderError;
        return std::unexpected(error);
    }
    auto opened = RarArchive::open(archive);
    if (!opened)
        return std::unexpected(RarError::withText(RarKind::openFailed, opened.error().description));
    // Asked before the listing, so an encrypted archive gets the password sentence even when its
    // listing failed as well.
    if (opened->needsPassword())
        return std::unexpected(RarError::of(RarKind::passwordProtected));
    // A listing failure kept since opening surfaces here and is reported as an archive that did
    // not open, because nothing has been extracted yet.
    auto entries = opened->entries();
    if (!entries)
        return std::unexpected(RarError::withText(RarKind::openFailed, entries.error().description));

    std::uint64_t total = 0;
    for (const auto& entry : *entries) {
        // A header without a name would be placed by the library where it sees fit;
        // it gets the same test as any other name, and an empty name is unsafe.
        if (auto valid = validateEntryName(entry.fileName.value_or("")); !valid)
            return std::unexpected(valid.error());
        if (entry.hardlinkTarget) {
            if (auto valid = validateEntryName(*entry.hardlinkTarget); !valid)
                return std::unexpected(valid.error());
        }
        // Zero and negative sizes add nothing. Skipping them also protects the cast below, where
        // -1 would become 2^64 - 1 and be refused as too large.
        if (entry.uncompressedSize < 1)
            continue;
        const auto size = static_cast<std::uint64_t>(entry.uncompressedSize);
        // A size exactly at the limit passes; only one byte more is refused.
        if (size > kEntrySizeLimit)
            return std::unexpected(RarError::withSize(RarKind::entryTooLarge, size));
        total += size; // at most 2^31 per entry: the sum cannot overflow
    }
    // Tested after the loop, so an unsafe name or an oversized entry anywhere in the list is
    // reported before the archive's total, and the total covers all entries.
    if (total > kArchiveSizeLimit)
        return std::unexpected(RarError::withSize(RarKind::archiveTooLarge, total));

    // The limits are left at their defaults, the same two constants the declared sizes were tested
    // against.
    if (auto extracted = opened->extractAll(destination, cancel); !extracted)
        return std::unexpected(fromExtraction(extracted.error()));
    if (progress)
        progress(1, 1);
    return {};
}

} // namespace quor::archive::RarExtractor
