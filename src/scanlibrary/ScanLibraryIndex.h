// SPDX-License-Identifier: LicenseRef-Quor
// Reading and writing "index.json" of the scan library, with its recovery.
#pragma once

#include "scans/ScanRecord.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quor::scanlibrary {

/// What reading the index found.
struct ScanIndexLoad {
    std::vector<scans::ScanRecord> records;
    /// A sentence for the user when the index had to be recovered.
    std::optional<std::string> notice;
};

/// The library's list of scans and how it survives damage:
/// - A missing index is an empty library.
/// - An index that does not decode is set aside as ".damaged-<unix time>" and its
///   ".backup" opened; scans whose "scan.json" the backup lacks are added from their
///   folders. Without a good backup the list is rebuilt from the folders' "scan.json"
///   and written, so an empty list never replaces scans that were not seen.
/// - An index that cannot be read is left alone and the list rebuilt from the folders
///   for this run; writing it back fails until it can be read.
/// - A scan folder whose "scan.json" the index lacks (a kill between the move into
///   place and the index write, or another running copy saving its own list) is
///   added to the list, and the index written.
/// Records whose folder is gone are left out, and work folders of imports killed
/// midway are removed. Pure file work; any thread.
namespace ScanLibraryIndex {

inline constexpr std::uint64_t sizeLimit = 64ull << 20;

ScanIndexLoad load(const std::filesystem::path& root);
/// Replaces "index.json" atomically, keeping the previous one as ".backup". Fails with
/// the sentence the user reads.
std::expected<void, std::string> save(const std::filesystem::path& root, const std::vector<scans::ScanRecord>& records);
/// The records of the scan folders' "scan.json" files, newest first.
std::vector<scans::ScanRecord> recordsFromFolders(const std::filesystem::path& root);

} // namespace ScanLibraryIndex

} // namespace quor::scanlibrary
