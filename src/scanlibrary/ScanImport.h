// SPDX-License-Identifier: LicenseRef-Quor
// Building a new scan's folder from a mesh file, a folder, an archive or an exocad page.
#pragma once

#include "platform/StagingFolder.h"
#include "scans/ScanRecord.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quor::scanlibrary {

/// The name prefix of the work folders in the library root.
inline constexpr std::string_view importWorkFolderPrefix = ".import-";
/// The scan library's work folders: ".import-<UUID>", locked on the folder itself.
inline constexpr platform::StagingRule importWorkFolderRule{.prefix = importWorkFolderPrefix};

/// The complete record of a new scan and the hidden work folder (".import-<UUID>" in the
/// library root) that holds its files and "scan.json", ready to be moved into place
/// (`workFolder->publish`). The folder stays locked while the import holds this value,
/// so a clean-up tells it from the work folder of an import that was killed; the last
/// holder removes it unless it was published.
struct PreparedScan {
    scans::ScanRecord record;
    std::filesystem::path temporaryFolder;
    std::shared_ptr<platform::StagingFolder> workFolder;
};

/// Removes the work folders in `root` that no import holds: what imports killed
/// midway left. Folders of live imports, this run's or another running copy's, stay.
void removeAbandonedImportFolders(const std::filesystem::path& root);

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
