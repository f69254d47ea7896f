// SPDX-License-Identifier: LicenseRef-Quor
#include "core/Text.h"

#include <cstdint>

namespace quor::core {

namespace {

// Decodes one UTF-8 sequence at `pos`; advances `pos`. Returns nothing when malformed.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& pos)
{
    // Reads without a check, so `pos` must lie inside `text`. On failure `pos` stays where it was,
    // and callers that carry on must move it themselves.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        // `minimum` is the smallest value that needs this many bytes; a lower one is an overlong
        // form.
        length = 2, value = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07u, minimum = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a character.
        return std::nullopt;
    }
    // Must come before the loop, which reads up to `length` bytes.
    if (pos + length > text.size())
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3Fu);
    }
    // Refuses what the bit patterns let through: C0 80 decodes to 0, below 0x80; ED A0 80 is the
    // surrogate 0xD800; F4 90 80 80 is 0x110000.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    pos += length;
    return value;
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();)
        if (!decodeUtf8(text, pos))
            return false;
    return true;
}

void appendUtf8(std::string& out, char32_t c)
{
    // Replaced before the length is chosen, so the output is well-formed for any argument.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // U+1F600 becomes F0 9F 98 80.
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::optional<std::u16string> utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Enough for any input, as no character takes more UTF-16 units than UTF-8 bytes.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = decodeUtf8(text, pos);
        if (!c)
            return std::nullopt;
        if (*c < 0x10000) {
            out.push_back(static_cast<char16_t>(*c));
        } else {
            // The 20 bits left after the subtraction are split in two halves. For U+1F600, v is
            // 0xF600 and the pair is D83D DE00.
            const char32_t v = *c - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // counts as unpaired.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            const char32_t c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            appendUtf8(out, c);
            // The low surrogate is already used up; without this step it would be written again as
            // U+FFFD.
            ++i;
        } else {
            appendUtf8(out, unit); // lone surrogates become U+FFFD there
        }
    }
    return out;
}

std::string_view truncateUtf8(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // The text is longer than `maxBytes`, so text[cut] exists. For the bytes 61 E2 82 AC and a
    // limit of 3, the cut moves from 3 to 1 and just the first byte is kept.
    std::size_t cut = maxBytes;
    // Step back over continuation bytes so that the cut falls before a lead byte.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    // A non-blank character was found above, so this search succeeds too. The result is a view
    // into the caller's text.
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

namespace {

// Copies `text`, writing U+FFFD for each byte that starts no character and, when
// `controls` is set, for each control character.
std::string replacedText(std::string_view text, bool controls)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const auto c = decodeUtf8(text, pos);
        if (!c) {
            // `decodeUtf8` did not advance, so the loop would stall without this. E2 82 41 gives
            // two replacements and then A, since 82 is tried again by itself.
            pos = start + 1; // one replacement per byte that starts no character
            appendUtf8(out, 0xFFFD);
            continue;
        }
        // Judged on the decoded value, so a C1 control written in two bytes, such as C2 85, is
        // caught. Tab and line feed count as controls as well.
        const bool control = *c < 0x20 || (*c >= 0x7F && *c <= 0x9F);
        if (controls && control)
            appendUtf8(out, 0xFFFD);
        else
            out.append(text.substr(start, pos - start));
    }
    return out;
}

} // namespace

std::string validUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    return replacedText(bytes, false);
}

std::string printableText(std::string_view text)
{
    return replacedText(text, true);
}

std::string toLowerAscii(std::string_view text)
{
    std::string out(text);
    // Bytes of multi-byte characters fall outside A to Z, so UTF-8 stays intact and the length is
    // unchanged.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string toUpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace quor::core
