// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/MeshText.h"

#include "core/Text.h"
#include "core/TextCase.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace quor::scans::MeshText {

std::size_t wideWhitespaceLength(std::string_view text)
{
    const auto c = static_cast<unsigned char>(text[0]);
    // Multi-byte white space: U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028/9, U+202F, U+205F, U+3000.
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (length > text.size() || length == 1)
        return 0;
    char32_t code = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
    return core::isUnicodeWhitespace(code) ? length : 0;
}

std::size_t lineStartFrom(std::string_view text, std::size_t from)
{
    const std::size_t n = text.size();
    if (from == 0)
        return 0;
    // A line starts where the byte before it ended one: look from `from - 1` on.
    for (std::size_t i = from - 1; i < n; ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\v' || c == '\f' || (c == '\r' && (i + 1 >= n || text[i + 1] != '\n')))
            return i + 1;
    }
    return n;
}

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i + 8 <= n) {
        std::uint64_t chunk;
        std::memcpy(&chunk, text.data() + i, 8);
        if ((chunk & 0x8080808080808080ull) != 0)
            break;
        i += 8;
    }
    // Everything before `i` is ASCII, so `i` starts a character: the full check runs from there.
    return core::isValidUtf8(text.substr(i));
}

namespace {

/// Plain decimals ("-12.375", "4e-3") whose digits fit in 53 bits and whose power of ten
/// is within 10^±22: one exact integer and one exact power, so a single correctly
/// rounded multiplication or division gives the value from_chars would. Nothing for
/// anything else.
std::optional<double> exactDecimal(std::string_view token)
{
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = token.data();
    const char* const end = p + token.size();
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+'))
        ++p;
    std::uint64_t mantissa = 0;
    int digits = 0;    // significant digits taken, at most 19 so the mantissa cannot overflow
    std::int64_t exponent = 0; // the power of ten of the mantissa's last digit
    bool any = false;
    for (; p != end && *p >= '0' && *p <= '9'; ++p, any = true) {
        if (mantissa == 0 && *p == '0')
            continue;
        if (++digits > 19)
            return std::nullopt;
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    if (p != end && *p == '.') {
        for (++p; p != end && *p >= '0' && *p <= '9'; ++p, any = true) {
            --exponent;
            if (mantissa == 0 && *p == '0')
                continue;
            if (++digits > 19)
                return std::nullopt;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        }
    }
    if (!any)
        return std::nullopt;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativePower = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+'))
            ++p;
        if (p == end)
            return std::nullopt;
        std::int64_t power = 0;
        for (; p != end && *p >= '0' && *p <= '9'; ++p) {
            if (power > 1000)
                return std::nullopt;
            power = power * 10 + (*p - '0');
        }
        exponent += negativePower ? -power : power;
    }
    if (p != end || mantissa > (std::uint64_t{1} << 53))
        return std::nullopt;
    auto value = static_cast<double>(mantissa);
    if (mantissa != 0) {
        if (exponent < -22 || exponent > 22)
            return std::nullopt;
        value = exponent < 0 ? value / powers[static_cast<std::size_t>(-exponent)]
                             : value * powers[static_cast<std::size_t>(exponent)];
    }
    return negative ? -value : value;
}

} // namespace

std::optional<double> parseDouble(std::string_view token)
{
    if (const auto exact = exactDecimal(token))
        return exact;
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    if (token.empty() || token[0] == '+' || token[0] == '-')
        return std::nullopt;
    auto format = std::chars_format::general;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        format = std::chars_format::hex;
        token.remove_prefix(2);
        if (token.empty() || token[0] == '+' || token[0] == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value, format);
    if (end != token.data() + token.size())
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Too large for a double: infinite (the finite check refuses it later); too small: zero.
        const bool tiny = token.find_first_of("eEpP") != std::string_view::npos &&
                          token.find('-', token.find_first_of("eEpP")) != std::string_view::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<float> parseFloat(std::string_view token)
{
    const auto value = parseDouble(token);
    if (!value)
        return std::nullopt;
    return static_cast<float>(*value);
}

std::optional<std::int64_t> parseInteger(std::string_view token)
{
    // Face references are short runs of digits: read them directly.
    if (!token.empty() && token.size() <= 18) {
        std::size_t i = token[0] == '-' || token[0] == '+' ? 1 : 0;
        if (i < token.size()) {
            std::int64_t value = 0;
            bool digits = true;
            for (std::size_t k = i; k < token.size() && digits; ++k) {
                const char c = token[k];
                digits = c >= '0' && c <= '9';
                value = value * 10 + (c - '0');
            }
            if (digits)
                return token[0] == '-' ? -value : value;
        }
    }
    if (!token.empty() && token[0] == '+') {
        token.remove_prefix(1);
        if (!token.empty() && token[0] == '-')
            return std::nullopt; // one sign only
    }
    if (token.empty() || token[0] == '+')
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size())
        return std::nullopt;
    return value;
}

std::string_view trimHorizontal(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace quor::scans::MeshText
