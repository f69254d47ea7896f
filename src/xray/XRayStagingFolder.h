// SPDX-License-Identifier: LicenseRef-Quor
// The locked hidden folder a new card or image is assembled in, and the clean-up of
// those a killed writer left.
#pragma once

#include <expected>
#include <filesystem>

#include "platform/StagingFolder.h"
#include "xray/XRayLibraryFormat.h"

namespace quor::xray {

/// The X-ray library's staging folders: ".pending-<UUID>", 0700, locked on the folder
/// itself; ".removed-" folders of deletions are cleared with them.
inline constexpr platform::StagingRule stagingRule{.prefix = stagingFolderPrefix,
                                                   .asidePrefix = removalFolderPrefix,
                                                   .permissions = std::filesystem::perms::owner_all};

/// A ".pending-<UUID>" folder that holds one new item (`item()`, made by the caller)
/// until it is moved into place; a `platform::StagingFolder` under `stagingRule`. The
/// destructor removes the folder and whatever is still in it.
class XRayStagingFolder {
public:
    /// Creates and locks a fresh staging folder in `parent`.
    static std::expected<XRayStagingFolder, XRayLibraryError> make(const std::filesystem::path& parent);

    /// Where the new item is assembled; it does not exist until the caller makes it.
    std::filesystem::path item() const { return m_folder.path() / "item"; }
    /// Moves the item to `target` only when nothing is there, and flushes the target's
    /// folder entry; 0 or the errno of the failure.
    int moveItem(const std::filesystem::path& target) const;

    /// Removes the staging (".pending-") and half-removed (".removed-") folders in
    /// `folder` that nobody holds: what a writer or a deletion killed midway left.
    /// Folders in use by a live writer, of this run or another running copy, are left alone.
    static void removeAbandoned(const std::filesystem::path& folder);

private:
    explicit XRayStagingFolder(platform::StagingFolder folder) : m_folder(std::move(folder)) {}

    platform::StagingFolder m_folder;
};

} // namespace quor::xray
