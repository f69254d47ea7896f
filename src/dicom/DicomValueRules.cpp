// SPDX-License-Identifier: LicenseRef-Quor
// The value rules of the reader: cleaned text, integers, numbers, 16-bit values.
#include "dicom/DicomParser.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace quor::dicom::DicomParser {

namespace {

// Bytes that ISO 8859-1 decodes to white space, line breaks, control or format
// characters (categories Zs, Zl, Zp, Cc, Cf): what cleaned text trims.
constexpr bool isTrimmedLatin1(std::uint8_t byte)
{
    // The first range includes NUL, so both kinds of padding, NUL and blank, are trimmed. 0xA0 is
    // the no-break space and 0xAD the soft hyphen.
    return byte <= 0x20 || (byte >= 0x7F && byte <= 0xA0) || byte == 0xAD;
}

void appendLatin1(std::string& out, std::uint8_t byte)
{
    if (byte < 0x80) {
        out.push_back(static_cast<char>(byte));
        return;
    }
    // Latin-1 byte values equal their code points, so those from 0x80 up take exactly two UTF-8
    // bytes: the top two bits go into the lead byte, the low six into the second. 0xE9 becomes
    // 0xC3 0xA9.
    out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
    out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
}

// Splits at backslashes; `keepEmpty` keeps empty parts.
std::vector<std::string_view> splitValues(std::string_view text, bool keepEmpty)
{
    // The parts are views into `text`, so the caller must keep the string alive while it uses
    // them.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\\', start);
        const std::string_view part = text.substr(start, end == std::string_view::npos ? end : end - start);
        // With `keepEmpty`, "1\\3" gives "1", "" and "3", and an empty text gives one empty part.
        // Without it the same inputs give "1" and "3", and no parts.
        if (keepEmpty || !part.empty())
            parts.push_back(part);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// Trims blanks, tabs and no-break spaces (the category Zs of ISO 8859-1 text, plus tab).
std::string_view trimBlanks(std::string_view text)
{
    // The text comes from `cleanedText`, where a no-break space has become the two bytes 0xC2
    // 0xA0. Both are removed together below, because dropping one alone would leave broken UTF-8.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty()) {
        if (isBlank(text.front()))
            text.remove_prefix(1);
        else if (text.starts_with("\xC2\xA0"))
            text.remove_prefix(2);
        else
            break;
    }
    while (!text.empty()) {
        if (isBlank(text.back()))
            text.remove_suffix(1);
        else if (text.ends_with("\xC2\xA0"))
            text.remove_suffix(2);
        else
            break;
    }
    return text;
}

locale_t cLocale()
{
    // Created once, on first use, and kept for the life of the process. A fixed "C" locale keeps
    // the point as decimal separator; under a process locale with a decimal comma, parsing "0.5"
    // would stop after the 0.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// A floating-point number in the C locale that consumes the whole text.
std::optional<double> parseDouble(std::string_view text)
{
    // The limit keeps the text and its terminator within the 260-byte buffer below.
    if (text.empty() || text.size() > 256)
        return std::nullopt;
    const auto first = static_cast<unsigned char>(text.front());
    // strtod would skip leading white space; a number must start right away.
    if (!(std::isalnum(first) || first == '+' || first == '-' || first == '.'))
        return std::nullopt;
    // `strtod_l` needs a terminated string, and a view into a longer value has no terminator of
    // its own, so the part is copied.
    char buffer[260];
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    char* end = nullptr;
    const double value = strtod_l(buffer, &end, cLocale());
    // Anything left over refuses the whole part: "1.5mm" gives no number rather than 1.5.
    if (end != buffer + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInt64(const std::string_view raw)
{
    std::string_view text = raw;
    // `std::from_chars` does not accept a plus sign, so a single one is removed first.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    // A differing size means that a plus was removed, so "+-5" is refused here while "-5" passes.
    // "++5" fails on its second plus.
    if (text.empty() || text.front() == '+' || (text.front() == '-' && text.size() != raw.size()))
        return std::nullopt;
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars accepts a leading '-' and digits only.
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // Covers numbers outside the 64-bit range as well as trailing characters, so "12.0" is not an
    // integer here.
    if (ec != std::errc{} || ptr != last)
        return std::nullopt;
    return value;
}

std::optional<std::uint16_t> parseUInt16(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    std::uint16_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // 65535 is the largest value accepted; "65536" is out of range and gives nothing instead of
    // wrapping to 0.
    if (ec != std::errc{} || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::string cleanedText(std::span<const std::uint8_t> value)
{
    std::size_t first = 0;
    std::size_t last = value.size();
    // Trimming runs on the raw bytes, where one byte is one character, before any of them grows to
    // two in UTF-8. A value made only of trimmed bytes ends with `first == last` and gives an
    // empty string.
    while (first < last && isTrimmedLatin1(value[first]))
        ++first;
    while (last > first && isTrimmedLatin1(value[last - 1]))
        --last;
    std::string text;
    text.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
        // NULs between other characters survive the trimming and are dropped here.
        if (value[i] != 0)
            appendLatin1(text, value[i]);
    }
    return text;
}

std::optional<std::int64_t> integerValue(std::span<const std::uint8_t> value)
{
    const std::string text = cleanedText(value);
    // Empty parts are skipped, so the first part with content counts: "\7" gives 7.
    const auto parts = splitValues(text, false);
    if (parts.empty())
        return std::nullopt;
    return parseInt64(parts.front());
}

std::vector<double> numberList(std::span<const std::uint8_t> value)
{
    const std::string text = cleanedText(value);
    std::vector<double> numbers;
    // Parts that are not numbers are left out, so positions can shift: "1\x\3" gives {1, 3}. Where
    // position matters, `exactNumbers` is the stricter choice.
    for (const auto part : splitValues(text, false)) {
        if (const auto number = parseDouble(trimBlanks(part)))
            numbers.push_back(*number);
    }
    return numbers;
}

std::optional<double> firstNumber(std::span<const std::uint8_t> value)
{
    const std::string text = cleanedText(value);
    // Returns the first part that parses, which need not be the first part: "x\2.5" gives 2.5.
    for (const auto part : splitValues(text, false)) {
        if (const auto number = parseDouble(trimBlanks(part)))
            return number;
    }
    return std::nullopt;
}

std::optional<std::vector<double>> exactNumbers(std::span<const std::uint8_t> value, std::size_t count)
{
    const std::string text = cleanedText(value);
    // Empty parts are kept so that they count: "1\\3" has three parts, so it cannot pass as two
    // numbers. Asked for three, it fails below because the empty part does not parse.
    const auto parts = splitValues(text, true);
    if (parts.size() != count)
        return std::nullopt;
    std::vector<double> numbers;
    numbers.reserve(count);
    for (const auto part : parts) {
        const auto number = parseDouble(trimBlanks(part));
        // `parseDouble` lets "nan", "inf" and overflowing numbers such as "1e999" through, so
        // finiteness is checked here. One bad part refuses the whole list.
        if (!number || !std::isfinite(*number))
            return std::nullopt;
        numbers.push_back(*number);
    }
    return numbers;
}

std::uint16_t uint16Value(std::span<const std::uint8_t> value, std::string_view vr, bool bigEndian)
{
    // These VRs, and one of two blanks, are read as binary. Only the first two bytes count, and an
    // "SS" value comes back as its bit pattern, so -1 gives 65535.
    if (vr == "US" || vr == "SS" || vr == "OW" || vr == "  ") {
        if (value.size() < 2)
            return 0;
        // The bytes 0x00 0x02 give 512 in little endian and 2 in big endian.
        return bigEndian ? static_cast<std::uint16_t>((value[0] << 8) | value[1])
                         : static_cast<std::uint16_t>(value[0] | (value[1] << 8));
    }
    const std::string text = cleanedText(value);
    const auto parts = splitValues(text, false);
    if (parts.empty())
        return 0;
    // 0 stands for a missing or unreadable number as well as for a real zero; the caller cannot
    // tell them apart.
    return parseUInt16(parts.front()).value_or(0);
}

} // namespace quor::dicom::DicomParser
