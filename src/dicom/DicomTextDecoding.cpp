// SPDX-License-Identifier: LicenseRef-Quor
// Character sets of names and descriptions, and the Cyrillic-first decoding of
// text from files that declare no character set or a wrong one.
#include "dicom/DicomParser.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <utility>

#include "core/Text.h"

namespace quor::dicom::DicomParser {

namespace {

// White space, line breaks, control and format characters (categories Zs, Zl,
// Zp, Cc and Cf): what is trimmed from both ends of a text value.
bool isTrimmedCharacter(char32_t c)
{
    if (c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD)
        return true;
    if (c < 0x600)
        return false;
    static constexpr std::pair<char32_t, char32_t> kRanges[] = {
        {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
        {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
        {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
        {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    };
    for (const auto& [low, high] : kRanges) {
        if (c >= low && c <= high)
            return true;
    }
    return false;
}

// Decodes the code point starting at `pos` of valid UTF-8 text and returns its length.
std::size_t codePointAt(std::string_view text, std::size_t pos, char32_t& out)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    length = std::min(length, text.size() - pos);
    char32_t value = length == 1 ? char32_t{lead} : char32_t{lead} & (0x3Fu >> (length - 1));
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3Fu);
    out = value;
    return length;
}

bool containsCyrillic(std::string_view utf8)
{
    // U+0400 to U+04FF are encoded with the lead bytes 0xD0 to 0xD3.
    for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte >= 0xD0 && byte <= 0xD3)
            return true;
    }
    return false;
}

// Only characters up to U+007F and in U+00C0 to U+024F (Latin letters with marks).
bool isLatinText(std::string_view utf8)
{
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t c = 0;
        pos += codePointAt(utf8, pos, c);
        if (c > 0x7F && (c < 0xC0 || c > 0x24F))
            return false;
    }
    return true;
}

// A guessed Cyrillic reading is implausible when a Cyrillic letter stands in a
// word made mostly of Latin letters: that is a Latin-1 name read as Windows-1251
// ("Müller" as "Mьller", "Hélène" as "Hйlиne"). A Russian word typed with one
// Latin look-alike ("Иванoв") still counts as Cyrillic.
bool readsAsCyrillicText(std::string_view utf8)
{
    if (!containsCyrillic(utf8))
        return false;
    int latin = 0;
    int cyrillic = 0;
    for (std::size_t pos = 0; pos <= utf8.size();) {
        char32_t c = 0;
        if (pos < utf8.size())
            pos += codePointAt(utf8, pos, c);
        else
            ++pos; // the end closes the last word
        const bool isLatin = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0xC0 && c <= 0x24F);
        const bool isCyrillic = c >= 0x400 && c <= 0x4FF;
        if (isLatin || isCyrillic) {
            latin += isLatin ? 1 : 0;
            cyrillic += isCyrillic ? 1 : 0;
            continue;
        }
        if (cyrillic > 0 && latin > cyrillic)
            return false;
        latin = 0;
        cyrillic = 0;
    }
    return true;
}

const char* iconvName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::isoCyrillic: return "ISO-8859-5";
    case TextEncoding::gb18030: return "GB18030";
    case TextEncoding::isoLatin2: return "ISO-8859-2";
    case TextEncoding::isoHebrew: return "ISO-8859-8";
    case TextEncoding::isoLatin5: return "ISO-8859-9";
    case TextEncoding::windows1251: return "CP1251";
    case TextEncoding::dos866: return "IBM866";
    case TextEncoding::isoLatin1:
    case TextEncoding::utf8: break;
    }
    return nullptr;
}

// One converter per encoding and thread: iconv descriptors keep state and must
// not be shared between threads, and opening one per value would be slow.
class IconvCache {
public:
    IconvCache() { m_handles.fill(invalid()); }
    ~IconvCache()
    {
        for (iconv_t handle : m_handles) {
            if (handle != invalid())
                iconv_close(handle);
        }
    }
    IconvCache(const IconvCache&) = delete;
    IconvCache& operator=(const IconvCache&) = delete;

    iconv_t handle(TextEncoding encoding)
    {
        auto& handle = m_handles[static_cast<std::size_t>(encoding)];
        if (handle == invalid()) {
            if (const char* name = iconvName(encoding))
                handle = iconv_open("UTF-8", name);
        }
        return handle;
    }

    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

private:
    std::array<iconv_t, 9> m_handles{};
};

std::optional<std::string> decodeWithIconv(std::span<const std::uint8_t> bytes, TextEncoding encoding)
{
    thread_local IconvCache cache;
    iconv_t handle = cache.handle(encoding);
    if (handle == IconvCache::invalid())
        return std::nullopt;
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    // Every supported encoding needs at most 4 UTF-8 bytes per input byte.
    std::string out(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    std::size_t inLeft = bytes.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    if (iconv(handle, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    if (iconv(handle, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

std::string latin1ToUtf8(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes)
        core::appendUtf8(out, byte);
    return out;
}

// Drops ISO 2022 escape sequences: ESC, its intermediate bytes 0x20-0x2F and one
// final byte 0x30-0x7E when present.
std::vector<std::uint8_t> withoutEscapeSequences(std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (bytes[i] != 0x1B) {
            out.push_back(bytes[i++]);
            continue;
        }
        ++i;
        while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F)
            ++i;
        if (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x7E)
            ++i;
    }
    return out;
}

std::string trimmedWithoutNul(std::string_view text)
{
    std::size_t first = 0;
    while (first < text.size()) {
        char32_t c = 0;
        const std::size_t length = codePointAt(text, first, c);
        if (!isTrimmedCharacter(c))
            break;
        first += length;
    }
    std::size_t last = first;
    for (std::size_t pos = first; pos < text.size();) {
        char32_t c = 0;
        pos += codePointAt(text, pos, c);
        if (!isTrimmedCharacter(c))
            last = pos;
    }
    std::string out;
    out.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
        if (text[i] != '\0')
            out.push_back(text[i]);
    }
    return out;
}

} // namespace

TextEncoding encodingForCharacterSet(std::span<const std::uint8_t> value)
{
    std::string text = cleanedText(value);
    for (char& c : text) {
        if (c == '\\')
            c = ' ';
    }
    text = std::string(core::trimmed(core::toUpperAscii(text)));
    const auto has = [&](std::string_view term) { return text.find(term) != std::string::npos; };
    if (has("ISO_IR 192") || has("ISO 2022 IR 192"))
        return TextEncoding::utf8;
    if (has("ISO_IR 100") || has("ISO 2022 IR 100"))
        return TextEncoding::isoLatin1;
    if (has("ISO_IR 144") || has("ISO 2022 IR 144"))
        return TextEncoding::isoCyrillic;
    if (has("GB18030"))
        return TextEncoding::gb18030;
    if (has("ISO_IR 101"))
        return TextEncoding::isoLatin2;
    if (has("ISO_IR 138"))
        return TextEncoding::isoHebrew;
    if (has("ISO_IR 148"))
        return TextEncoding::isoLatin5;
    return TextEncoding::isoLatin1;
}

std::optional<std::string> decodeText(std::span<const std::uint8_t> bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::isoLatin1: return latin1ToUtf8(bytes);
    case TextEncoding::utf8: {
        std::string text(bytes.begin(), bytes.end());
        if (!core::isValidUtf8(text))
            return std::nullopt;
        return text;
    }
    default: return decodeWithIconv(bytes, encoding);
    }
}

std::string decodeLocalizedText(std::span<const std::uint8_t> raw, bool declared, TextEncoding encoding)
{
    const std::vector<std::uint8_t> bytes = withoutEscapeSequences(raw);
    bool ascii = true;
    for (const std::uint8_t byte : bytes)
        ascii = ascii && byte < 0x80;
    if (ascii)
        return std::string(bytes.begin(), bytes.end());

    if (declared && encoding == TextEncoding::utf8) {
        if (auto text = decodeText(bytes, TextEncoding::utf8))
            return std::move(*text);
    }
    if (declared && encoding != TextEncoding::isoLatin1) {
        if (auto text = decodeText(bytes, encoding); text && readsAsCyrillicText(*text))
            return std::move(*text);
    }
    if (auto text = decodeText(bytes, TextEncoding::utf8); text && (containsCyrillic(*text) || isLatinText(*text)))
        return std::move(*text);
    for (const auto fallback : {TextEncoding::windows1251, TextEncoding::dos866}) {
        if (auto text = decodeText(bytes, fallback); text && readsAsCyrillicText(*text))
            return std::move(*text);
    }
    if (auto text = decodeText(bytes, declared ? encoding : TextEncoding::isoLatin1))
        return std::move(*text);
    if (auto text = decodeText(bytes, TextEncoding::isoLatin1))
        return std::move(*text);
    return {};
}

std::string localizedText(std::span<const std::uint8_t> bytes, bool declared, TextEncoding encoding)
{
    return trimmedWithoutNul(decodeLocalizedText(bytes, declared, encoding));
}

} // namespace quor::dicom::DicomParser
