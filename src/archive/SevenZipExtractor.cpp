// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/SevenZipExtractor.h"

#include "archive/EntryPath.h"
#include "archive/FileErrorText.h"
#include "archive/SafeDestination.h"

namespace quor::archive::SevenZipExtractor {

namespace {

using SevenZipError = SevenZipExtractorError;
using SevenZipKind = SevenZipExtractorError::Kind;
using FailureKind = SevenZipArchive::Failure::Kind;

// Unpacks an archive in two passes over its entry list, and words the failures met on the way. The
// first pass checks paths and sizes, creates directories and collects a `PlannedFile` for each
// file; the second writes those files in the same order, which suits the decoder's forward-moving
// reader. Archive failures pass through `fromFailure`, which uses the caller's kind with the text
// of `describe`, except that `unsupported` replaces that kind and carries no text.
SevenZipError fromFailure(SevenZipKind kind, const SevenZipArchive::Failure& failure)
{
    if (failure.kind == FailureKind::unsupported)
        return SevenZipError::of(SevenZipKind::unsupported);
    return SevenZipError::withText(kind, describe(failure));
}

struct PlannedFile {
    // Points into the entry list owned by the opened archive, so that object must outlive the plan
    // and its list must not change.
    const SevenZipArchive::Entry* entry;
    std::string relativePath;
};

} // namespace

std::string describe(const SevenZipArchive::Failure& failure)
{
    switch (failure.kind) {
    case FailureKind::cannotOpen:
        return "файл не читается";
    case FailureKind::notArchive:
        return "это не архив 7z";
    case FailureKind::damaged:
        return "архив повреждён";
    case FailureKind::unsupported:
        return "способ сжатия не поддерживается";
    case FailureKind::outOfMemory:
        return "не хватило памяти или места на диске";
    case FailureKind::other:
        break;
    }
    // Reached only for `other`, where the number is the sole clue left: code 5 reads "код 5".
    return "код " + std::to_string(failure.code);
}

std::string describe(std::error_code fileError)
{
    return describeFileError(fileError);
}

std::expected<std::string, SevenZipExtractorError> safeRelativePath(std::string_view path)
{
    if (auto relative = EntryPath::safeRelativePath(path))
        return *relative;
    // Carries the path exactly as stored, so the message can show which entry was refused.
    return std::unexpected(SevenZipError::withText(SevenZipKind::unsafePath, std::string(path)));
}

std::expected<void, SevenZipExtractorError> extract(const std::filesystem::path& archive,
                                                    const std::filesystem::path& destination,
                                                    std::uint64_t mapThreshold, const ProgressReceiver& progress,
                                                    std::stop_token cancel)
{
    // Comes before the archive is opened because the destination also serves as its scratch
    // folder. A file that turns out not to be an archive can therefore still leave the folder
    // behind.
    auto folder = SafeDestination::open(destination);
    if (!folder)
        return std::unexpected(SevenZipError::withFile(SevenZipKind::folderFailed, destination, folder.error()));
    auto opened = SevenZipArchive::open(archive, destination, mapThreshold);
    if (!opened)
        return std::unexpected(fromFailure(SevenZipKind::openFailed, opened.error()));

    std::vector<PlannedFile> files;
    std::uint64_t total = 0;
    for (const auto& entry : opened->entries()) {
        // A directory entry standing for the destination itself has nothing to create, so it is
        // skipped before the path test.
        if (entry.isDirectory && EntryPath::namesDestinationFolder(entry.path, true))
            continue;
        auto relative = safeRelativePath(entry.path);
        if (!relative)
            return std::unexpected(relative.error());
        if (entry.isDirectory) {
            if (auto made = folder->createDirectories(*relative); !made)
                return std::unexpected(SevenZipError::withFile(SevenZipKind::folderFailed, destination / *relative, made.error()));
            continue;
        }
        // Tested before the addition, which is what keeps the running total bounded.
        if (entry.size > kEntrySizeLimit)
            return std::unexpected(SevenZipError::withSize(SevenZipKind::entryTooLarge, entry.size));
        total += entry.size; // at most 2^31 per entry: the sum cannot overflow
        files.push_back({&entry, std::move(*relative)});
    }
    // Catches archives whose files each pass the limit above: 17 files of 2 GiB make 34 GiB, over
    // the 32 GiB allowed, while 16 of them just fit.
    if (total > kArchiveSizeLimit)
        return std::unexpected(SevenZipError::withSize(SevenZipKind::archiveTooLarge, total));

    for (std::size_t i = 0; i < files.size(); ++i) {
        // Checked before each file, so a file in progress is finished first, and a request
        // arriving during the last one still ends in success.
        if (cancel.stop_requested())
            return std::unexpected(SevenZipError::of(SevenZipKind::cancelled));
        auto written = opened->extract(*files[i].entry, *folder, files[i].relativePath);
        if (!written) {
            // The variant tells a decoding failure, which may turn into `unsupported`, from a file
            // system error, which stays `extractFailed`.
            if (const auto* failure = std::get_if<SevenZipArchive::Failure>(&written.error()))
                return std::unexpected(fromFailure(SevenZipKind::extractFailed, *failure));
            return std::unexpected(SevenZipError::withText(SevenZipKind::extractFailed, describe(std::get<std::error_code>(written.error()))));
        }
        if (progress)
            progress(i + 1, files.size());
    }
    return {};
}

} // namespace quor::archive::SevenZipExtractor
