// SPDX-License-Identifier: LicenseRef-Quor
// The legacy Cyrillic code pages of old tools: DOS (866) and Windows (1251).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quor::core::CyrillicCodePages {

/// Decodes bytes of code page 866 to UTF-8. Every byte value is defined there.
std::string decode866(std::span<const std::uint8_t> bytes);

/// Decodes bytes of code page 1251 to UTF-8; nothing when a byte is undefined there (0x98).
std::optional<std::string> decode1251(std::span<const std::uint8_t> bytes);

/// Decodes bytes of ISO Latin 1 to UTF-8.
std::string decodeLatin1(std::span<const std::uint8_t> bytes);

} // namespace quor::core::CyrillicCodePages
