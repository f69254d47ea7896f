// SPDX-License-Identifier: LicenseRef-Quor
// The locked hidden folder a store assembles a new item in, and the clean-up of those
// that killed writers left.
#pragma once

#include "platform/FileLock.h"
#include "platform/FolderLock.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace quor::platform {

/// How one store names its staging folders and how a live writer shows that it holds
/// one. All of it is on disk: other running copies of the program, older builds among
/// them, judge a store's folders by these names and this lock, so a store keeps its rule.
struct StagingRule {
    /// New folders are "<prefix><UUID>"; every entry whose name starts with it is judged.
    std::string_view prefix;
    /// Folders a deletion renamed aside (never locked by anyone); judged too. Empty: none.
    std::string_view asidePrefix = {};
    /// Empty: the writer holds the folder itself (flock on its descriptor). Otherwise it
    /// holds a file of this name inside the folder and removes it before the folder is
    /// published, so the published item does not carry it.
    std::string_view lockFileName = {};
    /// With a lock file: how long a folder without one must have stood unchanged before
    /// it counts as abandoned. A writer lacks the file only for an instant (after making
    /// the folder, and between giving the lock up and the rename); a clean-up killed
    /// midway may have removed the file first and left the rest.
    std::chrono::seconds missingLockGrace{0};
    /// Permissions of a new folder, before the umask.
    std::filesystem::perms permissions = std::filesystem::perms::all;
};

/// A "<prefix><UUID>" folder in a store's folder where one new item is assembled until
/// it is moved into place. It stays locked while this object lives, so a clean-up, of
/// this run or of another running copy, tells a folder in use from one a killed writer
/// left; the system drops the lock when the process ends in any way. The destructor
/// removes the folder and whatever is still in it, while still holding the lock, so a
/// clean-up never sees it unlocked and half gone. Move-only; not for two threads at once.
class StagingFolder {
public:
    /// Creates and locks a fresh folder in `parent`, which must exist (a parent that went
    /// away is not made again: it may be a card or study being deleted). A clean-up that
    /// removes the folder before it is locked makes this try again under a new name.
    static std::expected<StagingFolder, std::error_code> make(const std::filesystem::path& parent,
                                                              const StagingRule& rule);

    StagingFolder(StagingFolder&& other) noexcept;
    StagingFolder& operator=(StagingFolder&&) = delete;
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    ~StagingFolder();

    /// The folder; empty once published.
    const std::filesystem::path& path() const { return m_path; }

    /// Moves the entry `name` of the folder to `target` only when nothing is there, and
    /// flushes the target's folder entry, so a power cut after a reported success cannot
    /// take the item away. EEXIST or ENOTEMPTY when `target` is taken.
    std::error_code moveOut(std::string_view name, const std::filesystem::path& target) const;

    /// Moves the whole folder to `target` in the same way (a lock file is removed first).
    /// On success this object holds nothing more; on failure the destructor still
    /// removes the folder.
    std::error_code publish(const std::filesystem::path& target);

    /// Whether an entry of that name belongs to the rule's folders.
    static bool isStagingName(std::string_view name, const StagingRule& rule);

    /// Removes `folder`, one of the rule's folders, when no live writer holds it: what a
    /// writer or a deletion killed midway left. Failures are ignored.
    static void removeIfAbandoned(const std::filesystem::path& folder, const StagingRule& rule);

    /// `removeIfAbandoned` on every entry of `parent` that the rule names.
    static void removeAbandoned(const std::filesystem::path& parent, const StagingRule& rule);

private:
    StagingFolder(std::filesystem::path path, std::optional<FolderLock> folderLock, std::optional<FileLock> fileLock);

    std::filesystem::path m_path;
    std::optional<FolderLock> m_folderLock;
    std::optional<FileLock> m_fileLock;
};

} // namespace quor::platform
