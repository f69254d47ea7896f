// SPDX-License-Identifier: LicenseRef-Quor
// Unpacks a 7z archive, or the one inside a self-extracting executable, into a folder.
#pragma once

#include "archive/ArchiveLimits.h"
#include "archive/SevenZipArchive.h"
#include "archive/SevenZipExtractorError.h"

#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>

namespace quor::archive {

/// Stateless; runs on the calling thread. Every entry's path and size is tested,
/// and the whole archive's size too, before any file is written; only the folders
/// of the listing pass may exist when a test fails. Files are then written in
/// archive order, each through a temporary file renamed into place, so a failed
/// entry leaves nothing under its name. Symbolic links are written as ordinary files
/// holding their target text.
namespace SevenZipExtractor {

/// Extracts into `destination` (created with its parents); `mapThreshold` is passed
/// to `SevenZipArchive` (both callers pass `kSevenZipMapThreshold`). `progress` gets
/// (file number from 1, files) after each file; directories are not counted. A
/// stop request ends the extraction between files with `cancelled`. Files written
/// before a failure stay for the caller to remove.
[[nodiscard]] std::expected<void, SevenZipExtractorError> extract(const std::filesystem::path& archive,
                                                                  const std::filesystem::path& destination,
                                                                  std::uint64_t mapThreshold,
                                                                  const ProgressReceiver& progress = {},
                                                                  std::stop_token cancel = {});

/// The standardized relative path of an entry, or `unsafePath` with the path as read.
[[nodiscard]] std::expected<std::string, SevenZipExtractorError> safeRelativePath(std::string_view path);

/// The short text of a failure for `openFailed` and `extractFailed`.
std::string describe(const SevenZipArchive::Failure& failure);
std::string describe(std::error_code fileError);

} // namespace SevenZipExtractor

} // namespace quor::archive
