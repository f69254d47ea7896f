// SPDX-License-Identifier: LicenseRef-Quor
// Writing a file the user chose (a PDF report, a PNG picture) so that it is never half-written
// and nothing of ours stays beside it, even when the program is killed during the write.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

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

/// The journal of the running program: "export-parts" in the application's data folder.
std::filesystem::path exportJournalFolder();

/// Removes the parts that writes cut short left beside their targets, once per start: every
/// recorded part no running writer holds (another running copy of the program may be writing
/// one), and its record. A recorded path that is not a part of ours is never touched.
void removeAbandonedExportParts(const std::filesystem::path& journalFolder);

} // namespace quor::platform
