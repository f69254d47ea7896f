// SPDX-License-Identifier: LicenseRef-Quor
// One remembered folder, DICOM file or archive.
#pragma once

#include "core/IsoDate.h"
#include "core/Uuid.h"
#include "library/FileIdentity.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quor::library {

/// Where a recent item's file was found when it was recorded and which file it
/// was, so that it can be found again after a rename within its folder.
struct FileBookmark {
    std::filesystem::path path; ///< absolute, symbolic links resolved
    FileIdentity identity;

    /// The bookmark of what `path` names now, or nothing when it cannot be examined.
    static std::optional<FileBookmark> make(const std::filesystem::path& path);

    bool operator==(const FileBookmark&) const = default;
};

/// A plain value: one entry of the recent-items list.
struct RecentItem {
    core::Uuid id;                       ///< made fresh each time an item is recorded
    std::filesystem::path url;           ///< the absolute path as the caller gave it (not normalised)
    std::string title;                   ///< the text shown in the menu
    core::SystemTime openedAt;           ///< when the item was recorded
    std::optional<FileBookmark> bookmark; ///< absent when the file could not be examined

    bool operator==(const RecentItem&) const = default;
};

} // namespace quor::library
