// SPDX-License-Identifier: LicenseRef-Quor
// The 7z decoder layer: plain functions over libarchive's 7z reader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quor::archive {

/// One open 7z archive of the decoder layer, owned by whoever opened it and freed
/// by `sevenzip_close`. Used by one thread at a time.
struct SevenZipHandle;

/// Result codes of the decoder layer (0 is success), numbered as the 7z decoders'
/// own codes so that callers map them the same way.
namespace SevenZipCode {
inline constexpr int ok = 0;
inline constexpr int dataError = 1;
inline constexpr int memoryError = 2;   ///< also a scratch file that cannot be made or grown
inline constexpr int crcError = 3;
inline constexpr int unsupported = 4;   ///< also encryption
inline constexpr int badParameter = 5;  ///< an item index out of range
inline constexpr int inputEnd = 6;
inline constexpr int readError = 8;
inline constexpr int archiveError = 16;
inline constexpr int noSignature = 17;
inline constexpr int cannotOpenFile = 100;
} // namespace SevenZipCode

/// Opens the 7z archive at `archivePath`, also one embedded in a self-extracting
/// executable (see `sevenzip_find_start`), and reads its item list. Decoded items of
/// at least `mapThreshold` bytes are later placed in an unnamed, preallocated scratch
/// file in `scratchFolder` that is mapped into memory. Returns nothing and sets
/// `*code` on failure.
SevenZipHandle* sevenzip_open(const char* archivePath, const char* scratchFolder, std::uint64_t mapThreshold,
                              int* code);

/// Releases a handle and everything it owns; accepts nothing.
void sevenzip_close(SevenZipHandle* handle);

std::uint32_t sevenzip_file_count(const SevenZipHandle* handle);
bool sevenzip_is_directory(const SevenZipHandle* handle, std::uint32_t index);
/// The unpacked size in bytes (0 for directories).
std::uint64_t sevenzip_file_size(const SevenZipHandle* handle, std::uint32_t index);

/// Writes the item's UTF-16 name, with a terminating zero, into `buffer` when it
/// has room for `capacity` units, and returns the name's length in 16-bit units
/// including the zero. With no buffer it only returns the length.
std::size_t sevenzip_file_name(const SevenZipHandle* handle, std::uint32_t index, char16_t* buffer,
                               std::size_t capacity);

/// Decodes one item. `*data` points into the handle's cache and stays valid until
/// the next extraction or the close; `*size` is the item's byte count. Items are
/// decoded fastest in archive order: going back reopens the archive. Produced bytes
/// never exceed the item's declared size (more is a data error).
int sevenzip_extract(SevenZipHandle* handle, std::uint32_t index, const std::uint8_t** data, std::size_t* size);

/// The offset of the 7z archive in the file: 0 for a plain 7z file, the place of a
/// valid start header within the first 16 MiB of an "MZ" executable, else -1.
std::int64_t sevenzip_find_start(const char* archivePath);

/// The handle's allocator for decoded items: ordinary memory below the map threshold
/// or while a scratch mapping exists, else a new unnamed scratch file, preallocated
/// and mapped shared. Nothing for 0 bytes or on failure.
void* sevenzip_alloc_large(SevenZipHandle* handle, std::size_t size);
void sevenzip_free_large(SevenZipHandle* handle, void* address);

} // namespace quor::archive
