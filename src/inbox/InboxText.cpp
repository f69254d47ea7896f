// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxText.h"

namespace quor::inbox {

std::vector<std::pair<std::size_t, char32_t>> utf8CodePoints(std::string_view text)
{
    std::vector<std::pair<std::size_t, char32_t>> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length: 110 starts two bytes, 1110 three, 11110 four.
        // A stray continuation byte falls to the last case and stands alone.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
        if (i + length > text.size())
            length = 1;
        // The mask strips the length bits. For C3 A9 it leaves 3, and 3 << 6 | 0x29 gives U+00E9.
        char32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        out.emplace_back(i, c);
        i += length;
    }
    return out;
}

// Zero-width characters such as U+200B are not counted.
bool isUnicodeWhiteSpace(char32_t c)
{
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

} // namespace quor::inbox
