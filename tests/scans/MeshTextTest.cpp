// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/MeshText.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace quor::scans {
namespace {

/// What from_chars alone makes of a token, the reference for the quick decimal reading.
std::optional<double> reference(std::string_view token)
{
    double value = 0;
    // The sign is remembered and applied at the end because from_chars takes a leading minus but
    // no plus. Negating also turns "-0" into negative zero, which the bit comparison below tells
    // apart from zero.
    const bool negative = !token.empty() && token[0] == '-';
    if (!token.empty() && (token[0] == '-' || token[0] == '+'))
        token.remove_prefix(1);
    // Without this check "+-5" would pass as -5, since from_chars accepts the minus that is left
    // once the plus has been removed.
    if (!token.empty() && (token[0] == '-' || token[0] == '+'))
        return std::nullopt; // one sign only
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // A number followed by anything else is refused as well: "1,5" stops at the comma and "1e"
    // stops before the e, so end falls short of the token's end.
    if (error != std::errc() || end != token.data() + token.size())
        return std::nullopt;
    return negative ? -value : value;
}

TEST(MeshText, DecimalsReadAsFromCharsReadsThem)
{
    const char* tokens[] = {"0",        "-0",         "+5",         "1.",        ".5",      "1.e3",    "00.10",
                            "0.1",      "0.3",        "-12.375",    "4e-3",      "4E+3",    "1e22",    "1e23",
                            "1e-22",    "1e-23",      "9007199254740993", "0.9007199254740993",
                            "123456789012345678901", "0.0000000000000000000000001", "0e999", "3.14159265358979323846",
                            "1e",       "1e+",        "-",          ".",         "+-5",     "1,5",     "0x1p3",   "inf"};
    for (const char* token : tokens) {
        const auto want = reference(token);
        const auto got = MeshText::parseDouble(token);
        // For "0x1p3" the reference is no guide, because from_chars in its general format reads
        // the 0 and stops at the x. These two tokens are checked just for having a value.
        if (std::string_view(token) == "0x1p3" || std::string_view(token) == "inf") {
            EXPECT_TRUE(got) << token; // hexadecimal floats and infinity go through from_chars
            continue;
        }
        ASSERT_EQ(got.has_value(), want.has_value()) << token;
        if (want) {
            // Comparing bits catches an error in the last place and a lost sign on zero, which ==
            // would let through.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(*want)) << token;
        }
    }
    // Printed doubles and floats of every magnitude a scanner writes: the same bits.
    std::mt19937_64 random(7);
    // The generator has a fixed seed, so a failing number comes up again on the next run with the
    // same library.
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-30, 30), precision(1, 19);
    char buffer[64];
    for (int k = 0; k < 20000; ++k) {
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        const int digits = precision(random);
        // Odd rounds use %g and even rounds %f. The longest %f text has a sign, about 31 integer
        // digits, the point and 19 decimals, some 52 characters, so the buffer of 64 holds it.
        std::snprintf(buffer, sizeof buffer, k % 2 ? "%.*g" : "%.*f", digits, value);
        const auto want = reference(buffer);
        const auto got = MeshText::parseDouble(buffer);
        ASSERT_TRUE(want && got) << buffer;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(*want)) << buffer;
    }
}

TEST(MeshText, LinesCutAtASingleByteBreakReadAsTheWhole)
{
    const std::string text = "a\r\nb\rc\vd\fe\xE2\x80\xA8" "f\xC2\x85g\n\nh";
    std::vector<std::string_view> whole;
    MeshText::forEachLine(text, [&](std::string_view line) { whole.push_back(line); });
    // Eight lines, a to h: the empty one between the two final line feeds is not reported. That is
    // also why a cut between \r and \n does no harm, as the leftover \n adds no line.
    ASSERT_EQ(whole.size(), 8u);
    // Starting offsets cover each byte of the text and its end, including places inside \r\n and
    // inside the multi-byte breaks. The cut may move forward from there but must not split a line
    // or a break.
    for (std::size_t from = 0; from <= text.size(); ++from) {
        const std::size_t cut = MeshText::lineStartFrom(text, from);
        ASSERT_GE(cut, from);
        std::vector<std::string_view> parts;
        MeshText::forEachLine(std::string_view(text).substr(0, cut), [&](std::string_view l) { parts.push_back(l); });
        MeshText::forEachLine(std::string_view(text).substr(cut), [&](std::string_view l) { parts.push_back(l); });
        EXPECT_EQ(parts, whole) << "cut at " << cut;
    }
    // Stopping after a line and reading on from where it says gives the rest.
    std::vector<std::string_view> resumed;
    // The callback returns false on the third line, "c", after storing it. The returned offset
    // must therefore lie past "c", or the second reading would report it twice.
    const std::size_t at = MeshText::forEachLineWhile(text, [&](std::string_view l) {
        resumed.push_back(l);
        return resumed.size() < 3;
    });
    MeshText::forEachLine(std::string_view(text).substr(at), [&](std::string_view l) { resumed.push_back(l); });
    EXPECT_EQ(resumed, whole);
}

} // namespace
} // namespace quor::scans
