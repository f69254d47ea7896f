// SPDX-License-Identifier: LicenseRef-Quor
// Read access to 7z archives, also inside self-extracting executables.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace quor::archive {

class SafeDestination;
class SevenZipDecoder;
enum class SevenZipCode : std::int32_t;

/// One open 7z archive: its entry list and the extraction of one entry at a time.
/// Entries decode fastest in archive order (each solid block once). Decoded entries
/// of at least the map threshold live in an unnamed scratch file in the scratch
/// folder instead of memory. Move-only; one thread at a time.
class SevenZipArchive {
public:
    struct Entry {
        std::uint32_t index = 0;  ///< the item's index in the archive
        std::string path;         ///< the stored name as UTF-8 (invalid UTF-16 replaced)
        bool isDirectory = false;
        std::uint64_t size = 0;   ///< unpacked bytes; 0 for directories and empty files
    };

    struct Failure {
        enum class Kind { other, cannotOpen, notArchive, damaged, unsupported, outOfMemory };
        Kind kind = Kind::other;
        std::int32_t code = 0; ///< the decoder code, kept for `other`

        /// Maps a decoder result code.
        static Failure fromCode(SevenZipCode code);
        bool operator==(const Failure& other) const = default;
    };

    /// What `extract` can fail with: the archive, or the file system writing the target.
    using ExtractError = std::variant<Failure, std::error_code>;

    /// Opens the archive and reads its entry list.
    [[nodiscard]] static std::expected<SevenZipArchive, Failure>
    open(const std::filesystem::path& archive, const std::filesystem::path& scratchFolder, std::uint64_t mapThreshold);

    SevenZipArchive(SevenZipArchive&&) noexcept;
    SevenZipArchive& operator=(SevenZipArchive&&) noexcept;
    ~SevenZipArchive();

    const std::vector<Entry>& entries() const { return m_entries; }

    /// Decodes `entry` and writes its bytes, straight from the decoded buffer, as the
    /// file `relativePath` below `destination` (replacing an existing file).
    [[nodiscard]] std::expected<void, ExtractError> extract(const Entry& entry, const SafeDestination& destination,
                                                            std::string_view relativePath);

    /// The byte offset at which a 7z archive starts in the file: 0 for a plain 7z
    /// file, the embedded archive's place in a self-extracting executable (searched
    /// within its first 16 MiB), nothing otherwise.
    static std::optional<std::uint64_t> archiveOffset(const std::filesystem::path& file);

private:
    SevenZipArchive(std::unique_ptr<SevenZipDecoder> decoder, std::vector<Entry> entries);

    std::unique_ptr<SevenZipDecoder> m_decoder;
    std::vector<Entry> m_entries;
};

} // namespace quor::archive
