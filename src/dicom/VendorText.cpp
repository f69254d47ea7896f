// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/VendorText.h"

#include "core/Text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace quor::dicom {

namespace {

// Windows-1251 0x80..0xFF; 0 marks the one unassigned byte.
constexpr std::array<char16_t, 128> cp1251High{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C,
    0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A,
    0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9,
    0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415,
    0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431,
    0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D,
    0x044E, 0x044F};

// Length of the well-formed UTF-8 sequence at `pos`, or 0 when it is malformed.
std::size_t utf8SequenceLength(std::string_view text, std::size_t pos)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass the ASCII test below
    // without this cast.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms of ASCII, and F5 and above would exceed U+10FFFF,
    // so neither counts as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    // A character cut off by the end of the text counts as malformed.
    if (pos + length > text.size())
        return 0;
    // The lead byte settles only the length; wrong continuation bytes and overlong forms such as
    // E0 80 80 are found here.
    return core::isValidUtf8(text.substr(pos, length)) ? length : 0;
}

} // namespace

std::string VendorText::decodeUtf8Lossy(std::string_view bytes)
{
    if (core::isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t length = utf8SequenceLength(bytes, pos);
        if (length == 0) {
            core::appendUtf8(out, U'\uFFFD');
            // Skips one byte, not the length the lead byte promised, so a good character right
            // after it survives: E2 82 41 gives two replacement characters and then "A".
            ++pos;
            continue;
        }
        out.append(bytes.substr(pos, length));
        pos += length;
    }
    return out;
}

std::optional<std::string> VendorText::decodeWindows1251(std::string_view bytes)
{
    std::string out;
    // Only an estimate: Cyrillic letters take two bytes in UTF-8, but signs such as U+20AC take
    // three.
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
            continue;
        }
        // Byte 0xC0 reads entry 64, which is U+0410.
        const char16_t unit = cp1251High[byte - 0x80u];
        // Byte 0x98 makes the whole text fail; no partial result is returned.
        if (unit == 0)
            return std::nullopt;
        core::appendUtf8(out, unit);
    }
    return out;
}

std::optional<std::string> VendorText::decodeUtf8OrWindows1251(std::string_view bytes)
{
    // UTF-8 has to be tried first, because Windows-1251 accepts nearly any bytes and would turn
    // valid UTF-8 into wrong letters.
    if (core::isValidUtf8(bytes))
        return std::string(bytes);
    return decodeWindows1251(bytes);
}

std::string VendorText::decodeUtf16LeLossy(std::string_view bytes)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Stops before an unpaired last byte, which is dropped; empty input gives an empty string.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        // The low byte comes first: 10 04 becomes 0x0410.
        units.push_back(static_cast<char16_t>(low | (high << 8)));
    }
    return core::utf16ToUtf8(units);
}

std::string_view VendorText::trimBlanksAndTabs(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string VendorText::dicomValue(std::string_view text, std::size_t maxBytes)
{
    std::string cleaned(text);
    for (char& c : cleaned) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash separates values in DICOM text, so one left in would split this value in
        // two. Bytes from 0x80 up are untouched, which keeps multi-byte characters whole.
        if (byte < 0x20 || byte == 0x7F || c == '\\')
            c = ' ';
    }
    // Each replacement is one byte for one byte, so the limit applies to the same length as the
    // input's.
    return std::string(core::truncateUtf8(cleaned, maxBytes));
}

std::optional<double> VendorText::parseDouble(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // from_chars does not take a leading '+', which the C library's parse does.
    std::string_view digits = text;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        // Without this check "+-5" would be read as -5 once the plus is gone.
        if (digits.empty() || digits.front() == '+' || digits.front() == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must fill the whole text: "1.5 mm" and " 1.5" are refused.
    if (result.ptr != digits.data() + digits.size())
        return std::nullopt;
    // A value out of range, such as 1e999, is consumed to its end and shows up only in the error
    // code. The words "inf" and "nan" do parse, so a result need not be finite.
    if (result.ec != std::errc{})
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> VendorText::parseInteger(std::string_view text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    // Parsed unsigned because the magnitude of INT64_MIN, 2^63, does not fit in int64_t. The
    // unsigned parse also refuses a second sign, as in "--5".
    std::uint64_t magnitude = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (result.ec != std::errc{} || result.ptr != digits.data() + digits.size())
        return std::nullopt;
    if (!negative && magnitude > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    // The negative range reaches one further than the positive: -9223372036854775808 passes, while
    // the same digits without the minus are refused above.
    if (negative && magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1u)
        return std::nullopt;
    // The subtraction wraps in unsigned arithmetic, so INT64_MIN comes out without a signed
    // overflow.
    return negative ? static_cast<std::int64_t>(0u - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::string VendorText::shortestDouble(double value)
{
    std::array<char, 64> buffer{};
    // Without a precision argument, to_chars writes the shortest text that parses back to the same
    // double.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), result.ptr);
    // Keeps whole numbers recognisable as floating point: 3 becomes "3.0", while "1e+30", "inf"
    // and "nan" stay as they are.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace quor::dicom
