// SPDX-License-Identifier: LicenseRef-Quor
#include "vendor/VendorText.h"

#include "core/CyrillicCodePages.h"
#include "core/Text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace quor::vendor {

namespace {

// Length of the well-formed UTF-8 sequence at `pos`, or 0 when it is malformed.
std::size_t utf8SequenceLength(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only begin overlong two-byte forms, and a lead above 0xF4 would pass
    // U+10FFFF, so the ranges leave them out. A stray continuation byte (0x80 to 0xBF) ends in the
    // last branch too.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    // A sequence cut off by the end of the text counts as malformed. Without this check substr
    // would quietly return a shorter piece.
    if (pos + length > text.size())
        return 0;
    // The lead byte settles only the length; whether the bytes after it fit is left to the
    // validator.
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
            // Moving on by one byte, not by the length the lead promised, lets decoding resume at
            // the next good character: E2 82 41 gives two replacement characters and then "A".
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
    return core::CyrillicCodePages::decode1251(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::string> VendorText::decodeUtf8OrWindows1251(std::string_view bytes)
{
    // UTF-8 has to be tried first: code page 1251 has a character for nearly every byte, so it
    // would accept UTF-8 Cyrillic and turn it into wrong letters.
    if (core::isValidUtf8(bytes))
        return std::string(bytes);
    return decodeWindows1251(bytes);
}

std::string VendorText::decodeUtf16LeLossy(std::string_view bytes)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Going through unsigned char prevents sign extension, which would spoil the combined
        // unit. The bytes 10 04 become 0x0410.
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(low | (high << 8)));
    }
    return core::utf16ToUtf8(units);
}

// The result points into the caller's text and must not outlive it. Line breaks are kept.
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
        // Where char is signed, the bytes of multi-byte UTF-8 characters are negative and would
        // pass the test below 0x20, so the comparison uses the unsigned value.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\')
            c = ' ';
    }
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
        // from_chars accepts a minus itself, so without this check "+-5" would be read as -5.
        if (digits.empty() || digits.front() == '+' || digits.front() == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Parsing stops at the first character that does not belong to the number, so "1.5mm" is
    // refused here. The texts "inf" and "nan" do parse, so a result need not be finite.
    if (result.ptr != digits.data() + digits.size())
        return std::nullopt;
    // A number outside the range of double, such as "1e999", is consumed whole and shows only in
    // the error code.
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
    // The magnitude is parsed unsigned because that of INT64_MIN is one more than INT64_MAX. The
    // unsigned parse also refuses a second sign, as in "--5".
    std::uint64_t magnitude = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (result.ec != std::errc{} || result.ptr != digits.data() + digits.size())
        return std::nullopt;
    if (!negative && magnitude > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    if (negative && magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1u)
        return std::nullopt;
    // Unsigned subtraction wraps, so a magnitude of 5 becomes 2^64 - 5 and converts to -5.
    // Negating a signed value instead would overflow for INT64_MIN.
    return negative ? static_cast<std::int64_t>(0u - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::string VendorText::shortestDouble(double value)
{
    // The shortest form of a double needs far fewer than 64 characters, so the conversion cannot
    // run out of room.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), result.ptr);
    // to_chars writes 1.0 as "1", which gets the suffix; "1e+300" already has an exponent. The
    // finite test keeps "inf" and "nan" from becoming "inf.0" and "nan.0".
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace quor::vendor
