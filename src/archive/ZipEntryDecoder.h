// SPDX-License-Identifier: LicenseRef-Quor
// Unpacking and verifying one ZIP entry, shared by the reader's operations.
#pragma once

#include "archive/ZipExtractor.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>

namespace quor::archive::ZipEntryDecoder {

/// The fixed part of a local file header.
inline constexpr std::size_t kLocalHeaderSize = 30;

/// Receives unpacked bytes step by step; a failure (write, cancellation) ends decoding.
using Sink = std::function<std::expected<void, ZipExtractorError>(std::span<const std::uint8_t>)>;

/// Streams a raw DEFLATE stream into `sink` in steps of at most 65,536 bytes, testing
/// `limit` (`entryTooLarge`) and `expectedSize` (`sizeMismatch`) after each step;
/// returns the bytes produced, which may fall short of `expectedSize`.
[[nodiscard]] std::expected<std::uint64_t, ZipExtractorError>
inflateInto(std::span<const std::uint8_t> packed, std::uint64_t expectedSize, std::uint64_t limit, const Sink& sink);

/// Unpacks and verifies `entry` of `archive` into `sink`, with at most `budget`
/// bytes, with the checks in this order: declared size, budget, local header,
/// method, produced size, CRC-32. Returns the bytes produced. Reads `archive` only,
/// so calls on different entries may run on several threads at once.
[[nodiscard]] std::expected<std::uint64_t, ZipExtractorError>
decode(const ZipExtractor::ZipEntry& entry, std::span<const std::uint8_t> archive, std::uint64_t budget,
       const Sink& sink);

} // namespace quor::archive::ZipEntryDecoder
