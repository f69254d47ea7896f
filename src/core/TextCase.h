// SPDX-License-Identifier: LicenseRef-Quor
// Character-wise reading of UTF-8 text that may hold stray bytes, and locale-free letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::core {

/// One character of UTF-8 text: its code point and bytes, or no code point for a
/// byte that is not part of well-formed UTF-8.
struct Utf8Character {
    std::optional<char32_t> codePoint;
    std::string_view bytes;
};

/// Splits text into characters; never fails (stray bytes stand alone).
std::vector<Utf8Character> utf8Characters(std::string_view text);

/// Unicode white space, as trimming and splitting of names use it.
bool isUnicodeWhitespace(char32_t c);

/// The upper-case form of letters of the Latin, Greek and Cyrillic blocks (the
/// scripts of patient names); other characters unchanged. Needs no locale, so keys
/// built from names compare alike on every machine.
char32_t upperCased(char32_t c);
/// The lower-case form, the inverse of `upperCased` (final sigma lowers to sigma).
char32_t lowerCased(char32_t c);

/// `text` with every letter upper-cased as `upperCased` does; stray bytes unchanged.
std::string upperCasedText(std::string_view text);
/// The same with `lowerCased`.
std::string lowerCasedText(std::string_view text);

} // namespace quor::core
