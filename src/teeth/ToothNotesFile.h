// SPDX-License-Identifier: LicenseRef-Quor
// Writing a notes file so that two running copies adding notes to one series keep both.
#pragma once

#include "teeth/ToothNote.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quor::teeth {

/// The notes files of this program as it last read or wrote them, and the write that
/// merges into what another running copy stored meanwhile. A write holds the folder's
/// lock from its read of the file to the rename: it reads the notes stored now, applies
/// the notes this program added, changed or removed since it last read or wrote the
/// file (`mergeByID`), and writes the result. A stored file that cannot be read or
/// decoded is never overwritten, and nothing is written that the next opening would
/// refuse as too large. Thread-safe.
namespace ToothNotesFile {

/// Remembers `notes` as the file's content when this program read it.
void remember(const std::filesystem::path& file, const std::vector<ToothNote>& notes);
/// Forgets the file (it was removed).
void forget(const std::filesystem::path& file);
/// Writes `bytes` (the encoded notes of this program's document) merged into the file
/// as it is now; false when nothing was written.
bool write(const std::filesystem::path& file, const std::string& bytes);

} // namespace ToothNotesFile

} // namespace quor::teeth
