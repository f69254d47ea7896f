// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/TextCase.h"

#include "core/Text.h"

namespace quor::dicom::TextCase {

namespace {

// Changes case by decoding UTF-8 to UTF-16, shifting each unit by fixed ranges and encoding the
// result again.
char16_t upperUnit(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 0x20);
    if ((c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) || (c >= 0x0430 && c <= 0x044F))
        return static_cast<char16_t>(c - 0x20);
    // These letters lie 0x50 above their capitals, not 0x20: U+0451 becomes U+0401.
    if (c >= 0x0450 && c <= 0x045F)
        return static_cast<char16_t>(c - 0x50);
    return c;
}

char16_t lowerUnit(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + 0x20);
    // U+00D7 is a multiplication sign; shifting it would give the division sign U+00F7.
    if ((c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) || (c >= 0x0410 && c <= 0x042F))
        return static_cast<char16_t>(c + 0x20);
    if (c >= 0x0400 && c <= 0x040F)
        return static_cast<char16_t>(c + 0x50);
    return c;
}

template <typename Map>
std::string mapped(std::string_view text, Map map)
{
    auto units = core::utf8ToUtf16(text);
    if (!units)
        return std::string(text);
    // Units map one to one, and surrogates lie outside the ranges, so pairs stay intact.
    for (char16_t& unit : *units)
        unit = map(unit);
    return core::utf16ToUtf8(*units);
}

} // namespace

std::string upper(std::string_view text)
{
    return mapped(text, upperUnit);
}

std::string lower(std::string_view text)
{
    return mapped(text, lowerUnit);
}

} // namespace quor::dicom::TextCase
