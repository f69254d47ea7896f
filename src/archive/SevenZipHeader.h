// SPDX-License-Identifier: LicenseRef-Quor
// Our own reading of the file names a 7z archive's header stores.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quor::archive {

/// The 7z header read far enough for the stored file names, which libarchive drops
/// when they are not valid UTF-16 (an unpaired surrogate leaves an entry without a
/// name). Reads the start header, then the header, decoding an encoded header that
/// is stored or LZMA/LZMA2 packed (the ways 7-Zip writes it), with every CRC checked.
/// Stateless; safe from any thread.
namespace SevenZipHeader {

/// The UTF-16 names of the archive's files in header order (the order libarchive
/// lists its entries), as stored; nothing when the archive starting at `base` in
/// `file` cannot be read that far, is damaged, or packs its header another way.
std::optional<std::vector<std::u16string>> fileNames(const std::filesystem::path& file, std::uint64_t base);

} // namespace SevenZipHeader

} // namespace quor::archive
