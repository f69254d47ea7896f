// SPDX-License-Identifier: LicenseRef-Quor
// UTF-8 / UTF-16 conversions and small text helpers. All text in the engine is UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quor::core {

/// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isValidUtf8(std::string_view text);

/// Converts UTF-8 to UTF-16; malformed input gives nothing.
std::optional<std::u16string> utf8ToUtf16(std::string_view text);

/// Converts UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

/// Appends the UTF-8 form of one code point (U+FFFD for surrogates and values past U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

/// The longest prefix of `text` that is at most `maxBytes` long and does not cut a
/// UTF-8 character in two.
std::string_view truncateUtf8(std::string_view text, std::size_t maxBytes);

/// `text` without leading and trailing ASCII white space (blank, tab, CR, LF, FF, VT).
std::string_view trimmed(std::string_view text);

/// `bytes` as valid UTF-8: well-formed UTF-8 comes back unchanged, and every byte that
/// starts no character becomes U+FFFD, one replacement per byte, as Qt's UTF-8
/// decoding does (so a name shown by the window and the same name stored agree).
/// For bytes from outside that must become stored text (JSON takes UTF-8 only); file
/// names go through `pathText`.
std::string validUtf8(std::string_view bytes);

/// `text` fit to stand inside a user sentence: control characters (C0, DEL, C1) and
/// bytes that are not UTF-8 become U+FFFD, so a name from outside (an archive entry,
/// a file name) can neither break a line nor carry terminal escapes.
std::string printableText(std::string_view text);

std::string toLowerAscii(std::string_view text);
std::string toUpperAscii(std::string_view text);

} // namespace quor::core
