// SPDX-License-Identifier: LicenseRef-Quor
// The import work folder of one running copy of the program.
#pragma once

#include "library/FileLock.h"

#include <filesystem>
#include <optional>

namespace quor::library {

/// A running copy's own subfolder of the imports folder ("<root>/<UUID>"),
/// claimed by holding a lock on "<root>/<UUID>.lock" for as long as the object
/// lives (normally the whole run; the system drops the lock when the process
/// ends, also on a crash). `removeUnclaimed` empties the imports folder of
/// everything no running copy holds, so two copies of the program never delete
/// each other's unpacked studies. Move-only.
class ImportsFolder {
public:
    /// Creates and claims a fresh subfolder; nothing when the folder cannot be made.
    static std::optional<ImportsFolder> claim(const std::filesystem::path& root);

    /// Removes every subfolder whose lock nobody holds (and its lock file), and
    /// every other entry of `root` that belongs to no claimed subfolder. Failures
    /// are ignored.
    static void removeUnclaimed(const std::filesystem::path& root);

    const std::filesystem::path& path() const { return m_path; }

private:
    ImportsFolder(std::filesystem::path path, FileLock lock) : m_path(std::move(path)), m_lock(std::move(lock)) {}

    std::filesystem::path m_path;
    FileLock m_lock;
};

} // namespace quor::library
