// SPDX-License-Identifier: LicenseRef-Quor
#include "core/TextCase.h"

#include "core/Text.h"

namespace quor::core {

// Splits UTF-8 text into characters and changes the case of each by fixed code point ranges,
// without locale or context. `mappedText` joins the two: it walks the list made here, passes each
// code point through `upperCased` or `lowerCased` and appends the result. A byte that starts no
// valid character becomes an entry of its own without a code point, so the pieces laid end to end
// always give the input back. The pieces are views, so the text must outlive the list.
std::vector<Utf8Character> utf8Characters(std::string_view text)
{
    std::vector<Utf8Character> characters;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80            ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        // The order matters: the length is checked first, so `substr` covers the whole sequence
        // and validity is judged on exactly these bytes.
        if (length == 0 || i + length > text.size() || !core::isValidUtf8(text.substr(i, length))) {
            characters.push_back({std::nullopt, text.substr(i, 1)});
            ++i;
            continue;
        }
        // The shift strips the length marker from the lead byte: the mask is 0x1F for two bytes,
        // 0x0F for three and 0x07 for four.
        char32_t codePoint = length == 1 ? lead : static_cast<char32_t>(lead & (0xFFu >> (length + 1)));
        for (std::size_t k = 1; k < length; ++k)
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        characters.push_back({codePoint, text.substr(i, length)});
        i += length;
    }
    return characters;
}

bool isUnicodeWhitespace(char32_t c)
{
    // Wider than the blanks of `trimmed`: it includes the no-break spaces U+00A0 and U+202F, but
    // not the zero-width U+200B.
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t upperCased(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    if (c < 0x80)
        return c;
    // Leaves out 0xF7, the division sign, and 0x3C2, the final sigma, whose capital is not 0x20
    // below it. The sharp s (0xDF) lies outside and stays as it is, because one code point can
    // give only one.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    // Both small sigmas share one capital, so lowering it again gives 0x3C3, not the final form.
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    // Blocks where upper and lower case alternate.
    const bool oddIsLower = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) || (c >= 0x460 && c <= 0x481) ||
                            (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F);
    if (oddIsLower)
        return (c & 1u) ? c - 1 : c;
    const bool evenIsLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) || (c >= 0x4C1 && c <= 0x4CE);
    // The parity is the other way round in these blocks: 0x13A gives 0x139, while 0x10D above
    // gives 0x10C.
    if (evenIsLower)
        return (c & 1u) ? c : c - 1;
    if (c == 0x4CF)
        return 0x4C0;
    return c;
}

char32_t lowerCased(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (c < 0x80)
        return c;
    // The mirror of the ranges in `upperCased`, so a change to one function needs the same in the
    // other. 0xD7 is the multiplication sign and 0x3A2 is unassigned.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    // Blocks where upper and lower case alternate.
    const bool evenIsUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) || (c >= 0x460 && c <= 0x481) ||
                             (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F);
    if (evenIsUpper)
        return (c & 1u) ? c : c + 1;
    const bool oddIsUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) || (c >= 0x4C1 && c <= 0x4CE);
    if (oddIsUpper)
        return (c & 1u) ? c + 1 : c;
    if (c == 0x4C0)
        return 0x4CF;
    return c;
}

namespace {

std::string mappedText(std::string_view text, char32_t (*map)(char32_t))
{
    std::string result;
    // Exact with these two maps: they keep ASCII in ASCII and two-byte characters at two bytes.
    result.reserve(text.size());
    for (const Utf8Character& character : utf8Characters(text)) {
        if (character.codePoint)
            appendUtf8(result, map(*character.codePoint));
        else
            result += character.bytes;
    }
    return result;
}

} // namespace

std::string upperCasedText(std::string_view text)
{
    return mappedText(text, upperCased);
}

std::string lowerCasedText(std::string_view text)
{
    return mappedText(text, lowerCased);
}

} // namespace quor::core
