// SPDX-License-Identifier: LicenseRef-Quor
// The locked hidden folder a new card or image is assembled in, and the clean-up of
// those a killed writer left behind.
#pragma once

#include <expected>
#include <filesystem>

#include "xray/XRayLibraryFormat.h"

namespace quor::xray {

/// A ".pending-<UUID>" folder that holds one new item (`item()`, made by the caller)
/// until it is moved into place. The folder stays locked (flock) while this object
/// lives, so a clean-up, of this run or of another running copy, tells a folder in
/// use from one a killed writer left. The destructor removes the folder and whatever
/// is still in it.
class XRayStagingFolder {
public:
    /// Creates and locks a fresh staging folder in `parent` (permissions 0700).
    static std::expected<XRayStagingFolder, XRayLibraryError> make(const std::filesystem::path& parent);

    XRayStagingFolder(XRayStagingFolder&& other) noexcept;
    XRayStagingFolder& operator=(XRayStagingFolder&&) = delete;
    XRayStagingFolder(const XRayStagingFolder&) = delete;
    XRayStagingFolder& operator=(const XRayStagingFolder&) = delete;
    ~XRayStagingFolder();

    /// Where the new item is assembled; it does not exist until the caller makes it.
    std::filesystem::path item() const { return m_folder / "item"; }
    /// Moves the item to `target` only when nothing is there, and flushes the target's
    /// folder entry; 0 or the errno of the failure.
    int moveItem(const std::filesystem::path& target) const;

    /// Removes the staging (".pending-") and half-removed (".removed-") folders in
    /// `folder` that nobody holds: what a writer or a deletion killed midway left.
    /// Folders in use by a live writer are left alone.
    static void removeAbandoned(const std::filesystem::path& folder);

private:
    XRayStagingFolder(std::filesystem::path folder, int fd) : m_folder(std::move(folder)), m_fd(fd) {}

    std::filesystem::path m_folder;
    int m_fd = -1;
};

} // namespace quor::xray
