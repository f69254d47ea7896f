// SPDX-License-Identifier: LicenseRef-Quor
// Line and token splitting and C-locale number parsing shared by the text mesh readers.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace quor::scans::MeshText {

/// Calls `visit(line)` for every non-empty line of UTF-8 `text` until it returns false.
/// Lines end at line feed, carriage return (a CR LF pair is one break), vertical tab,
/// form feed, U+0085, U+2028 and U+2029. Returns where the line after the last one
/// visited starts (the size of `text` when every line was visited); reading on from
/// there gives the same lines as reading the whole text.
template <typename Visit>
std::size_t forEachLineWhile(std::string_view text, Visit&& visit)
{
    // Bytes that can end a line or start a multi-byte line break; everything else is skipped fast.
    static constexpr auto candidates = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : std::array<unsigned char, 6>{'\n', '\v', '\f', '\r', 0xC2, 0xE2})
            table[c] = true;
        return table;
    }();
    const std::size_t n = text.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < n) {
        // Eight bytes at a time while none is below 0x0E (line feed to carriage return,
        // and tab) or above 0x7F (the lead bytes of the wide breaks).
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
            if ((((word - 0x0E * ones) & ~word) | word) & highs)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = bytes[i];
        if (!candidates[c]) {
            ++i;
            continue;
        }
        std::size_t breakLength = 0;
        if (c == '\n' || c == '\v' || c == '\f')
            breakLength = 1;
        else if (c == '\r')
            breakLength = (i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
        else if (c == 0xC2 && i + 1 < n && bytes[i + 1] == 0x85)
            breakLength = 2;
        else if (c == 0xE2 && i + 2 < n && bytes[i + 1] == 0x80 && (bytes[i + 2] == 0xA8 || bytes[i + 2] == 0xA9))
            breakLength = 3;
        if (breakLength == 0) {
            ++i;
            continue;
        }
        const std::size_t lineStart = start;
        i += breakLength;
        start = i;
        if (i - breakLength > lineStart && !visit(text.substr(lineStart, i - breakLength - lineStart)))
            return start;
    }
    if (start < n)
        visit(text.substr(start));
    return n;
}

/// Calls `visit(line)` for every non-empty line of UTF-8 `text` (the breaks of `forEachLineWhile`).
template <typename Visit>
void forEachLine(std::string_view text, Visit&& visit)
{
    forEachLineWhile(text, [&visit](std::string_view line) {
        visit(line);
        return true;
    });
}

/// Where the first line that starts at or after `from` begins, judged by single-byte
/// breaks only (line feed, vertical tab, form feed, a carriage return not before a line
/// feed); the size of `text` when none follows. Cutting `text` there and reading both
/// parts with `forEachLine` gives the lines of the whole.
std::size_t lineStartFrom(std::string_view text, std::size_t from);

/// The length of a white-space character of two or more bytes at the start of `text`
/// (U+0085, U+00A0, U+2000 to U+200A, ...), or 0.
std::size_t wideWhitespaceLength(std::string_view text);

/// The length of the white-space character at the start of `text` (any Unicode white
/// space), or 0 when it starts with something else.
inline std::size_t whitespaceLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto c = static_cast<unsigned char>(text[0]);
    if (c < 0x80)
        return (c == ' ' || (c >= '\t' && c <= '\r')) ? 1 : 0;
    return wideWhitespaceLength(text);
}

/// Splits a line at runs of white space; empty tokens are dropped. Fills at most
/// `capacity` tokens into `out` and returns how many tokens the line has in all.
inline std::size_t tokens(std::string_view line, std::string_view* out, std::size_t capacity)
{
    const char* p = line.data();
    const std::size_t n = line.size();
    // The white space at `i`: ASCII decided inline, wider characters by the table lookup.
    const auto spaceAt = [p, n, line](std::size_t i) -> std::size_t {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x80)
            return (c == ' ' || (c >= '\t' && c <= '\r')) ? 1 : 0;
        return i < n ? wideWhitespaceLength(line.substr(i)) : 0;
    };
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < n) {
        if (const std::size_t ws = spaceAt(i); ws > 0) {
            i += ws;
            continue;
        }
        const std::size_t start = i;
        while (i < n && spaceAt(i) == 0)
            ++i;
        if (count < capacity)
            out[count] = line.substr(start, i - start);
        ++count;
    }
    return count;
}

/// Whether `text` is valid UTF-8; runs of ASCII are skipped eight bytes at a time.
bool isValidUtf8(std::string_view text);

/// A whole token as a number in the C locale: optional sign, digits with "." as the
/// decimal point, an optional exponent; hexadecimal floats, "inf" and "nan" too. A
/// decimal comma or any other stray character gives nothing.
std::optional<double> parseDouble(std::string_view token);
std::optional<float> parseFloat(std::string_view token);
/// A whole token as a decimal integer with optional sign.
std::optional<std::int64_t> parseInteger(std::string_view token);

/// `text` without the UTF-8 byte-order mark that some Windows programs put first, which
/// would otherwise glue itself to the first record's keyword.
inline std::string_view withoutByteOrderMark(std::string_view text)
{
    return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

/// `text` without blanks and tabs at either end.
std::string_view trimHorizontal(std::string_view text);

} // namespace quor::scans::MeshText
