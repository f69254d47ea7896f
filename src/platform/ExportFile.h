// SPDX-License-Identifier: LicenseRef-Quor
// Writing a file the user chose (a PDF report, a PNG picture) so that it is never half-written
// and nothing of ours stays beside it, even when the program is killed during the write.
#pragma once

#include "platform/FolderLock.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quor::platform {

/// How `writeExportFile` prepares the bytes before they take the chosen name.
enum class ExportStaging {
    /// A file without a name in the target's folder (O_TMPFILE), named only once whole; a
    /// hidden named part on filesystems that have none (FAT and exFAT sticks, network shares).
    unnamedWherePossible,
    /// Always the hidden named part (what those filesystems get).
    namedPart,
};

/// Replaces `target` with `bytes`: written whole and flushed first, then renamed over the
/// target in one step, so the target holds either its old content or the new one. A target
/// that existed keeps its permissions. A named part is ".<name>.quor-part-<uuid>" beside the
/// target, locked while written and recorded in `journalFolder` until it is renamed or removed,
/// so that the part of a killed write is removed at the next start. The error is the system's
/// reason, for the caller's Russian sentence.
[[nodiscard]] std::expected<void, std::string> writeExportFile(const std::filesystem::path& target,
                                                               std::string_view bytes,
                                                               const std::filesystem::path& journalFolder,
                                                               ExportStaging staging = ExportStaging::unnamedWherePossible);

class ExportJournalEntry;

/// A hidden folder in which an export of several files is assembled, moved to the name the
/// user sees only once every file is in it. Its name must be hidden and end in a UUID
/// (".quor-<UUID>", ".pending-<UUID>"). While this object lives the folder is locked and
/// recorded in the journal; the destructor removes what is still there, and the sweep of the
/// next start removes the folder of a killed export. Move-only; not for two threads at once.
class ExportFolder {
public:
    /// Creates and locks `folder`, whose parent must exist, with `permissions` (before the
    /// umask), after recording it in `journalFolder`.
    static std::expected<ExportFolder, std::error_code>
    make(const std::filesystem::path& folder, const std::filesystem::path& journalFolder,
         std::filesystem::perms permissions = std::filesystem::perms::all);

    ExportFolder(ExportFolder&& other) noexcept;
    ExportFolder& operator=(ExportFolder&&) = delete;
    ExportFolder(const ExportFolder&) = delete;
    ExportFolder& operator=(const ExportFolder&) = delete;
    ~ExportFolder();

    /// The folder; empty once published.
    const std::filesystem::path& path() const { return m_path; }

    /// Moves the folder to `target` only when nothing is there (EEXIST when it is taken) and
    /// flushes the move. On failure the destructor still removes the folder.
    std::error_code publish(const std::filesystem::path& target);

private:
    ExportFolder(std::unique_ptr<ExportJournalEntry> record, std::filesystem::path path, FolderLock lock);

    // Destroyed in reverse order: the folder goes while still locked, its record after it.
    std::unique_ptr<ExportJournalEntry> m_record;
    std::filesystem::path m_path;
    std::optional<FolderLock> m_lock;
};

/// The journal of the running program: "export-parts" in the application's data folder.
std::filesystem::path exportJournalFolder();

/// Removes the parts that writes cut short left beside their targets, once per start: every
/// recorded part or export folder no running writer holds (another running copy of the program
/// may be writing one), and its record. A recorded path that is not a part or an export folder
/// of ours is never touched.
void removeAbandonedExportParts(const std::filesystem::path& journalFolder);

} // namespace quor::platform
