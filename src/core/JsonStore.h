// SPDX-License-Identifier: LicenseRef-Quor
// Crash-safe JSON files with a backup copy and a damaged-file set-aside.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quor::core {

/// Failure of a JSON store operation, with the sentence shown to the user.
struct JsonStoreError {
    enum class Kind {
        readFailed,  ///< the file exists but cannot be read (it is left untouched)
        writeFailed, ///< the new content could not be written; the old file is intact
        damaged,     ///< neither the file nor its backup decodes
    };
    Kind kind;
    std::filesystem::path path;
    std::string detail; ///< the system's reason, for the log only

    std::string message() const;
};

/// What `JsonStore::load` found.
struct JsonLoadResult {
    nlohmann::json value;
    /// True when the file did not decode and `value` comes from its ".backup";
    /// the caller must tell the user.
    bool restoredFromBackup = false;
    /// Where the undecodable file was moved, when it was.
    std::optional<std::filesystem::path> damagedCopy;
};

/// Reads and writes JSON files so that nothing is lost on a crash (and a save never
/// writes what its load would refuse: a value `accepts` refuses, or one larger than
/// the size limit even without indentation, is `writeFailed` and leaves the file):
/// - `save` copies the current file (when it decodes) to "<name>.backup", writes
///   the new content to a temporary file in the same folder, flushes it and
///   renames it over the old one. A kill at any moment leaves the old or the new
///   file whole. A current file that does not decode is never copied over a good
///   backup; it is moved aside as "<name>.damaged-<unix seconds>" instead.
/// - `load` opens the file; one that does not decode is moved aside the same way
///   and the backup is opened in its place and written back as the file, so the
///   next load finds it.
/// - Only regular files are read: a named pipe, a device or a link to one at the
///   path is `readFailed` at once. A file larger than the store's size limit is
///   treated as damaged instead of being parsed.
/// - Each write removes the temporary files that writers killed mid-write left
///   beside the file; a live writer keeps its temporary file locked until it has
///   been renamed into place, so it is left alone.
/// Output is pretty-printed with sorted keys. Safe to use from any thread. Two
/// writers of one file (threads or running copies) both succeed and the later
/// rename wins; a `save` that needs the previous content kept as it was, not just
/// whole, takes a lock of its own around the step.
class JsonStore {
public:
    /// The size limit of a store that names none: far above any record a store
    /// keeps, far below what would strain memory.
    static constexpr std::uint64_t defaultSizeLimit = 16ULL << 20;

    /// A store's own test of a decoded value: a value it does not accept counts as a
    /// file that does not decode (set aside, backup opened, never copied over a backup).
    using Accepts = std::function<bool(const nlohmann::json&)>;

    /// Nothing when the file does not exist.
    [[nodiscard]] static std::expected<std::optional<JsonLoadResult>, JsonStoreError>
    load(const std::filesystem::path& path, std::uint64_t sizeLimit = defaultSizeLimit, const Accepts& accepts = {});

    [[nodiscard]] static std::expected<void, JsonStoreError> save(const std::filesystem::path& path,
                                                                  const nlohmann::json& value,
                                                                  std::uint64_t sizeLimit = defaultSizeLimit,
                                                                  const Accepts& accepts = {});

    /// Replaces `path` with `bytes` through a flushed temporary file and a rename;
    /// creates missing parent folders. No backup is made.
    [[nodiscard]] static std::expected<void, JsonStoreError> writeAtomically(const std::filesystem::path& path,
                                                                             std::string_view bytes);

    /// Reads a store's file whole: nothing when it is missing, `readFailed` when it
    /// is not a regular file or cannot be read, and `damaged` when it is larger than
    /// `sizeLimit` (the content is not read then).
    [[nodiscard]] static std::expected<std::optional<std::string>, JsonStoreError>
    readFile(const std::filesystem::path& path, std::uint64_t sizeLimit = defaultSizeLimit);

    static std::filesystem::path backupPath(const std::filesystem::path& path);
};

} // namespace quor::core
