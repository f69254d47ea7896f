// SPDX-License-Identifier: LicenseRef-Quor
// The one way an archive the user or a folder brings is recognised and unpacked.
#pragma once

#include "archive/ArchiveLimits.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace quor::archive {

/// The archive formats we unpack.
enum class ArchiveKind { zip, rar, sevenZip };

/// Why an archive could not be unpacked: the extractor's own Russian sentence.
struct ArchiveError {
    ArchiveKind archive = ArchiveKind::zip;
    std::string text;

    const std::string& message() const { return text; }
};

/// Recognising archives and choosing their extractor, shared by the import of an
/// opened file and the DICOM loader's folder walk so both treat the same file alike.
/// Stateless; safe from any thread.
namespace ArchiveExpander {

/// The kind by the name's extension in any letter case ("zip", "rar", "7z"), and a
/// self-extracting 7z: an "exe" with a 7z archive after its program. Only such an
/// "exe" is read; anything else, or an unreadable file, is nothing.
std::optional<ArchiveKind> kindOf(const std::filesystem::path& file);

/// Unpacks `archive` of `kind` into `destination` (created with its parents) with
/// the archive module's extractor for it; 7z data of 64 MiB or more goes through a
/// mapped scratch file instead of memory. `progress` gets what the extractor reports.
/// What a failed extraction wrote stays for the caller to remove.
[[nodiscard]] std::expected<void, ArchiveError> expand(ArchiveKind kind, const std::filesystem::path& archive,
                                                       const std::filesystem::path& destination,
                                                       const ProgressReceiver& progress = {},
                                                       std::stop_token cancel = {});

} // namespace ArchiveExpander

} // namespace quor::archive
