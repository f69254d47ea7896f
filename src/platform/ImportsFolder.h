// SPDX-License-Identifier: LicenseRef-Quor
// The import work folder of one running copy of the program.
#pragma once

#include "platform/FileLock.h"

#include <filesystem>
#include <optional>

namespace quor::platform {

/// A running copy's own subfolder of the imports folder ("<root>/<UUID>"),
/// claimed by holding a lock on "<root>/<UUID>.lock" for as long as the object
/// lives (normally the whole run; the system drops the lock when the process
/// ends, also on a crash). `removeUnclaimed` empties the imports folder of
/// everything no running copy holds, so two copies of the program never delete
/// each other's unpacked studies. Move-only; `claim` and `removeUnclaimed` are
/// safe from any thread.
class ImportsFolder {
public:
    /// Creates and claims a fresh subfolder; nothing when the folder cannot be made.
    static std::optional<ImportsFolder> claim(const std::filesystem::path& root);

    /// Removes every subfolder whose lock nobody holds (and its lock file), and
    /// every other entry of `root` that belongs to no claimed subfolder. Failures
    /// are ignored.
    static void removeUnclaimed(const std::filesystem::path& root);

    const std::filesystem::path& path() const { return m_path; }

    /// This running copy's subfolder of AppPaths::importsFolder(), claimed on
    /// first use and held for the rest of the run. Everything that unpacks or
    /// copies into the imports folder (the import pipeline, the DICOM loader)
    /// makes its UUID-named folders in here. Thread-safe.
    static std::filesystem::path current();

    /// Start-up: `removeUnclaimed` on AppPaths::importsFolder(), then claims this
    /// copy's subfolder (which, once claimed, is never removed). Thread-safe.
    static void prepare();

private:
    ImportsFolder(std::filesystem::path path, FileLock lock) : m_path(std::move(path)), m_lock(std::move(lock)) {}

    std::filesystem::path m_path;
    FileLock m_lock;
};

} // namespace quor::platform
