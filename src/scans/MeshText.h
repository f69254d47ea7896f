// SPDX-License-Identifier: LicenseRef-Quor
// Line and token splitting and C-locale number parsing shared by the text mesh readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quor::scans::MeshText {

/// Calls `visit(line)` for every non-empty line of UTF-8 `text`. Lines end at line
/// feed, carriage return (a CR LF pair is one break), vertical tab, form feed, U+0085,
/// U+2028 and U+2029.
template <typename Visit>
void forEachLine(std::string_view text, Visit&& visit)
{
    std::size_t start = 0;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t breakLength = 0;
        if (c == '\n' || c == '\v' || c == '\f')
            breakLength = 1;
        else if (c == '\r')
            breakLength = (i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
        else if (c == 0xC2 && i + 1 < n && static_cast<unsigned char>(text[i + 1]) == 0x85)
            breakLength = 2;
        else if (c == 0xE2 && i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            breakLength = 3;
        if (breakLength == 0) {
            ++i;
            continue;
        }
        if (i > start)
            visit(text.substr(start, i - start));
        i += breakLength;
        start = i;
    }
    if (start < n)
        visit(text.substr(start));
}

/// The length of the white-space character at the start of `text` (any Unicode white
/// space), or 0 when it starts with something else.
std::size_t whitespaceLength(std::string_view text);

/// Splits a line at runs of white space; empty tokens are dropped. Fills at most
/// `capacity` tokens into `out` and returns how many tokens the line has in all.
std::size_t tokens(std::string_view line, std::string_view* out, std::size_t capacity);

/// A whole token as a number in the C locale: optional sign, digits with "." as the
/// decimal point, an optional exponent; hexadecimal floats, "inf" and "nan" too. A
/// decimal comma or any other stray character gives nothing.
std::optional<double> parseDouble(std::string_view token);
std::optional<float> parseFloat(std::string_view token);
/// A whole token as a decimal integer with optional sign.
std::optional<std::int64_t> parseInteger(std::string_view token);

/// `text` without blanks and tabs at either end.
std::string_view trimHorizontal(std::string_view text);

} // namespace quor::scans::MeshText
