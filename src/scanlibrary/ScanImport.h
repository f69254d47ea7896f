// SPDX-License-Identifier: LicenseRef-Quor
// Building a new scan's folder from a mesh file, a folder, an archive or an exocad page.
#pragma once

#include "scans/ScanRecord.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quor::scanlibrary {

/// The complete record of a new scan and the hidden work folder (".import-<id>" in the
/// library root) that holds its files and "scan.json", ready to be moved into place.
struct PreparedScan {
    scans::ScanRecord record;
    std::filesystem::path temporaryFolder;
};

/// Prepares the import of `source` into the library at `root`: takes the STL, PLY and
/// OBJ files (one per base name) with their OBJ side files that lie inside the source
/// folder, or the meshes of an exocad page, copies them into a fresh work folder,
/// hashes them and writes "scan.json". ZIP and RAR archives are unpacked first into a
/// scratch folder that is removed afterwards. On failure nothing is left behind and
/// the result is the sentence the user reads. `status` receives progress texts.
/// File work only: runs off the main thread.
std::expected<PreparedScan, std::string> prepareScanImport(const std::filesystem::path& source,
                                                           const std::filesystem::path& root,
                                                           const std::optional<std::string>& preferredTitle,
                                                           const std::function<void(const std::string&)>& status);

/// Whether `source` goes to the scan library when dropped: a mesh or page by its
/// extension, a folder holding one, or a ZIP listing one.
bool isImportableScanURL(const std::filesystem::path& source);

} // namespace quor::scanlibrary
