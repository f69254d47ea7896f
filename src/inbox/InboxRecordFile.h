// SPDX-License-Identifier: LicenseRef-Quor
// A small JSON record of the inbox, changed by read, merge and write under its folder's lock.
#pragma once

#include "core/JsonStore.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace quor::inbox {

/// One of the inbox's own records (the colleagues' key pins, the received
/// parcels): a JSON store with a backup in the application folder. Another
/// running copy of the program may change the same file at any time, so the
/// record is never written from what this copy remembers: each change takes the
/// folder's lock, reads the file, merges and writes it before the lock is let go,
/// and neither copy's changes are lost. A file that does not decode is set aside
/// and its backup opened, and the user is told through the app's persistence
/// notices; a file that cannot be read is never written over. Main thread.
class InboxRecordFile {
public:
    using Merge = std::function<std::optional<nlohmann::json>(const nlohmann::json& stored)>;

    InboxRecordFile(std::filesystem::path file, std::uint64_t sizeLimit, core::JsonStore::Accepts accepts);

    const std::filesystem::path& path() const { return m_file; }

    /// The record as stored (null when there is no file yet), read under the lock;
    /// nothing when the lock, the folder or the file cannot be had.
    std::optional<nlohmann::json> read();
    /// Reads the record under the lock and writes what `merge` makes of it (nothing
    /// is written when it gives nothing). False when the lock or the read failed,
    /// or the write did.
    bool update(const Merge& merge);
    /// Whether the file may have changed since this object last read or wrote it.
    bool changedOnDisk() const;

private:
    struct Stamp {
        std::uintmax_t device = 0;
        std::uintmax_t inode = 0;
        std::intmax_t size = 0;
        std::intmax_t modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::optional<nlohmann::json> loadLocked();
    std::optional<Stamp> stamp() const;

    std::filesystem::path m_file;
    std::uint64_t m_sizeLimit;
    core::JsonStore::Accepts m_accepts;
    std::optional<std::optional<Stamp>> m_seen;
};

} // namespace quor::inbox
