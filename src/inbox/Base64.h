// SPDX-License-Identifier: LicenseRef-Quor
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks), as the inbox's wire uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor::inbox {

std::string base64Encode(std::span<const std::uint8_t> bytes);

/// Strict decoding: the standard alphabet only, padded to a multiple of four,
/// no white space, and no stray bits in the last group. Anything else gives nothing.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

} // namespace quor::inbox
