// SPDX-License-Identifier: LicenseRef-Quor
// Writing extracted entries below one folder without ever leaving it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace quor::archive {

class SafeDestination;

/// A file being written below a `SafeDestination`: the bytes go to a hidden
/// temporary file beside the target, which `commit` renames into place (replacing
/// an existing file of that name). Dropped without a commit, the temporary file is
/// removed, so a failed entry never leaves a partial file under its own name. An
/// unplaced file (`SafeDestination::beginUnplacedFile`) has no target yet and is
/// put in place by `SafeDestination::place` instead. Move-only; used by one thread
/// at a time.
class PendingFile {
public:
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    ~PendingFile();

    [[nodiscard]] std::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::expected<void, std::error_code> commit();

private:
    friend class SafeDestination;
    PendingFile(int folder, int file, std::string temporaryName, std::string finalName);
    /// Closes the file and renames it to `name` in the folder `folder`.
    [[nodiscard]] std::expected<void, std::error_code> commitTo(int folder, const std::string& name);
    void discard();

    int m_folder = -1;
    int m_file = -1;
    std::string m_temporaryName;
    std::string m_finalName;
};

/// The destination folder of an extraction, opened once. Every relative path below
/// it is walked component by component with O_NOFOLLOW, so a symbolic link, whether
/// planted by an earlier entry or present before, can never redirect a write outside
/// the folder. Paths given here must already have passed the extractor's path test
/// (relative, no ".."); a ".." component or one holding a NUL byte is refused here
/// too (permission denied or invalid argument), whatever the caller tested. Move-only.
/// `beginUnplacedFile` may be called from several threads at once; everything else
/// that makes or moves names is for one thread, so folders and files appear in the
/// order the caller places them.
class SafeDestination {
public:
    /// Creates `folder` with missing parents and opens it.
    [[nodiscard]] static std::expected<SafeDestination, std::error_code> open(const std::filesystem::path& folder);

    SafeDestination(SafeDestination&& other) noexcept;
    SafeDestination& operator=(SafeDestination&&) = delete;
    SafeDestination(const SafeDestination&) = delete;
    ~SafeDestination();

    const std::filesystem::path& folder() const { return m_folder; }

    /// Creates the folders of `relativePath` (all of its components) that are missing.
    [[nodiscard]] std::expected<void, std::error_code> createDirectories(std::string_view relativePath) const;

    /// Creates the parent folders of `relativePath` and starts a new file for it.
    [[nodiscard]] std::expected<PendingFile, std::error_code> beginFile(std::string_view relativePath) const;

    /// Starts a new file in the destination folder itself that has no name yet, so
    /// that it can be written before its place (and the folders on the way) exist.
    [[nodiscard]] std::expected<PendingFile, std::error_code> beginUnplacedFile() const;

    /// Creates the parent folders of `relativePath` and tests its last component
    /// as `beginFile` does, without starting a file: the failure `beginFile` or
    /// `place` would give before any byte is placed.
    [[nodiscard]] std::expected<void, std::error_code> prepareParent(std::string_view relativePath) const;

    /// Creates the parent folders of `relativePath` and moves the unplaced `file`
    /// there under the path's last component, replacing an existing file. On a
    /// failure the file is removed.
    [[nodiscard]] std::expected<void, std::error_code> place(PendingFile& file, std::string_view relativePath) const;

    /// Writes `bytes` as the whole file `relativePath`, atomically.
    [[nodiscard]] std::expected<void, std::error_code> writeFile(std::string_view relativePath,
                                                                 std::span<const std::uint8_t> bytes) const;

private:
    SafeDestination(std::filesystem::path folder, int descriptor);
    /// Opens (creating when missing) the folder `relativeFolder`; -1 and errno on failure.
    [[nodiscard]] std::expected<int, std::error_code> openFolder(std::string_view relativeFolder) const;
    /// Tests the last component of `relativePath` and opens (creating) its parent folder.
    [[nodiscard]] std::expected<std::pair<int, std::string>, std::error_code>
    openParent(std::string_view relativePath) const;
    /// Starts a temporary file in the open folder `folder`, which the file then owns.
    [[nodiscard]] static std::expected<PendingFile, std::error_code> startFile(int folder, std::string finalName);

    std::filesystem::path m_folder;
    int m_descriptor = -1;
};

} // namespace quor::archive
