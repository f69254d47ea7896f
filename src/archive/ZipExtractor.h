// SPDX-License-Identifier: LicenseRef-Quor
// Our own reader of ZIP archives: central directory, stored and DEFLATE entries.
#pragma once

#include "archive/ArchiveLimits.h"
#include "archive/ZipExtractorError.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace quor::archive {

class SafeDestination;

/// Stateless operations on ZIP archives, safe to call from any thread; calls on
/// different archives are independent. The archive is read through its central
/// directory only (local headers give just the data offset); stored (0) and DEFLATE
/// (8) entries are unpacked, every entry's size and CRC-32 are checked, names are
/// decoded from UTF-8 or the legacy Cyrillic code pages, and names that would leave
/// the destination are refused. ZIP64 extra fields are read, the ZIP64 end record
/// is not. Sizes are bytes.
namespace ZipExtractor {

/// One central-directory record.
struct ZipEntry {
    std::string fileName; ///< decoded; a name ending in "/" is a directory
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localHeaderOffset = 0;
    bool isUTF8 = false; ///< general-purpose flag bit 11
    /// General-purpose flag bit 0 or 6, or the AES method 99: the bytes need a password.
    bool isEncrypted = false;
};

/// Unpacks every entry below `destination` (created with its parents). Refuses the
/// archive before writing when the declared sizes sum above 32 GiB; each entry is
/// streamed to a temporary file that replaces its target only once size and CRC
/// agree, so memory use does not grow with the entry or the archive. Entries are
/// unpacked on `threads` threads at once (0: as many as pay for this archive on this
/// machine, 1: the calling thread alone) and put in place in directory order, so the
/// outcome is the same with any number. `progress` gets (entry number from 1,
/// entries) on the calling thread after each entry is in place, directories
/// included. The first failure in directory order ends the extraction and is the one
/// reported; files placed before it stay for the caller to remove, nothing after it
/// is left. An archive that shrinks while it is read is `readFailed`, never a crash.
/// A stop request ends it between output steps with `cancelled`.
[[nodiscard]] std::expected<void, ZipExtractorError> extract(const std::filesystem::path& archive,
                                                             const std::filesystem::path& destination,
                                                             const ProgressReceiver& progress = {},
                                                             std::stop_token cancel = {}, std::size_t threads = 0);

/// The decoded names of all entries in directory order, directories included.
[[nodiscard]] std::expected<std::vector<std::string>, ZipExtractorError> entryNames(const std::filesystem::path& archive);

/// The unpacked bytes of the wanted entries that exist, keyed by decoded name. The
/// sizes read together may not pass `budget`; a wanted name found twice is
/// `duplicateEntry`. Nothing is written, so no path test is made.
[[nodiscard]] std::expected<std::map<std::string, std::vector<std::uint8_t>>, ZipExtractorError>
readEntries(const std::set<std::string>& wanted, std::span<const std::uint8_t> archive, std::uint64_t budget);

/// The central directory's records in directory order.
[[nodiscard]] std::expected<std::vector<ZipEntry>, ZipExtractorError>
readCentralDirectory(std::span<const std::uint8_t> archive);

/// The verified unpacked bytes of `entry`, at most `budget` of them.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ZipExtractorError>
entryData(const ZipEntry& entry, std::span<const std::uint8_t> archive, std::uint64_t budget);

/// Decodes a raw DEFLATE stream, growing the output in 65,536-byte steps and
/// testing `limit` (`entryTooLarge`) and `expectedSize` (`sizeMismatch`) after each
/// step. The result may be shorter than expected; the caller tests that.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ZipExtractorError>
inflate(std::span<const std::uint8_t> packed, std::uint64_t expectedSize, std::uint64_t limit);

/// Writes one entry below `destination` with at most `budget` bytes and returns the
/// bytes written (0 for a directory entry).
[[nodiscard]] std::expected<std::uint64_t, ZipExtractorError>
writeEntry(const ZipEntry& entry, std::span<const std::uint8_t> archive, const SafeDestination& destination,
           std::uint64_t budget, std::stop_token cancel = {});

/// Replaces the 32-bit values that read 0xFFFFFFFF (uncompressed size, compressed
/// size, local header offset, in that order) by the 64-bit values of the ZIP64
/// record (ID 0x0001) of `extraField`.
[[nodiscard]] std::expected<std::array<std::uint64_t, 3>, ZipExtractorError>
resolveZip64(std::array<std::uint32_t, 3> values, std::span<const std::uint8_t> extraField);

/// Decodes a stored name: UTF-8 when valid, else code page 866 or 1251 by which
/// scores higher, else ISO Latin 1. `isUTF8` changes nothing since UTF-8 is tried first.
std::string decodeName(std::span<const std::uint8_t> name, bool isUTF8);

} // namespace ZipExtractor

} // namespace quor::archive
