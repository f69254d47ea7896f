// SPDX-License-Identifier: LicenseRef-Quor
// What the first page of a TIFF says about its grey scale, read from the file's own tags.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quor::core {

/// For a TIFF whose first page holds one 16-bit sample per pixel with zero meaning white
/// ("WhiteIsZero", as some sensor programs write their films): a copy of the bytes that
/// declares zero black instead, so a decoder hands the samples over as stored rather
/// than squeezed into 8 bits. Nothing for any other page or for bytes that are no TIFF.
std::optional<std::vector<std::uint8_t>> whiteIsZeroGrey16AsBlackIsZero(std::span<const std::uint8_t> bytes);

} // namespace quor::core
