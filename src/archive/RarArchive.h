// SPDX-License-Identifier: LicenseRef-Quor
// A RAR archive (RAR 4 or RAR 5) over libarchive: password test, listing, extraction.
#pragma once

#include "archive/ArchiveLimits.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quor::archive {

/// The most bytes one RAR entry and the whole archive may produce when extracted.
struct RarExtractionLimits {
    std::uint64_t entry = kEntrySizeLimit;
    std::uint64_t archive = kArchiveSizeLimit;
};

/// One RAR archive, listed once when opened. The extraction writes every entry
/// below a destination through libarchive's disk writer with its secure-extraction
/// checks on (no ".." and no writing through symbolic links), after our own path test
/// of every name and hard-link target; paths are made absolute under the real
/// (link-free) destination. Symbolic links are written as ordinary files holding
/// their target text; devices, pipes and sockets are not created; owners, modes and
/// times are not restored. Multi-volume archives are read only as far as the opened
/// volume goes. Move-only; one thread at a time.
class RarArchive {
public:
    /// A failure, with a short lower-case Russian description for the extractor's
    /// sentences.
    struct Error {
        enum class Kind { failed, unsafePath, entryTooLarge, archiveTooLarge, cancelled };
        Kind kind = Kind::failed;
        std::string description; ///< for `failed`; the entry name for `unsafePath`
        std::uint64_t size = 0;  ///< for the two size kinds: the bytes produced so far
    };

    struct EntryInfo {
        std::optional<std::string> fileName; ///< absent when the header carries no name
        std::int64_t uncompressedSize = 0;   ///< as declared; 0 when unknown
        std::optional<std::string> hardlinkTarget;
        /// The CRC-32 the header records for a whole stored file, checked against
        /// the extracted bytes (libarchive does not check stored entries itself).
        std::optional<std::uint32_t> crc32;
    };

    /// Opens and lists the archive. Fails when the file cannot be read or is no RAR
    /// archive at all; damage found while listing is kept for `entries`.
    [[nodiscard]] static std::expected<RarArchive, Error> open(const std::filesystem::path& archive);

    /// True when any entry's content, or the archive's headers, are encrypted.
    bool needsPassword() const { return m_needsPassword; }

    /// Every entry's information record in archive order, or the listing's failure.
    [[nodiscard]] std::expected<std::vector<EntryInfo>, Error> entries() const;

    using Limits = RarExtractionLimits;

    /// Extracts every entry below `destination`, replacing existing files. The bytes
    /// actually produced are counted against `limits`, whatever the headers declared,
    /// and an entry producing more than its declared size is damage (libarchive hands
    /// out a stored RAR entry's packed bytes whatever size its header claims). A stop
    /// request ends it between blocks.
    [[nodiscard]] std::expected<void, Error> extractAll(const std::filesystem::path& destination,
                                                        std::stop_token cancel = {}, Limits limits = {}) const;

private:
    RarArchive() = default;

    std::filesystem::path m_path;
    bool m_needsPassword = false;
    std::vector<EntryInfo> m_entries;
    std::optional<Error> m_listingError;
};

} // namespace quor::archive
