// SPDX-License-Identifier: LicenseRef-Quor
#include "core/PathText.h"
#include "core/Text.h"

#include <gtest/gtest.h>

namespace quor::core {
namespace {

// Checks the text helpers on UTF-8 input: validation, conversion to and from UTF-16, truncation,
// trimming, ASCII case and the replacement of broken bytes. Sizes and limits count bytes or code
// units, not characters. printableText also replaces control characters, while validUtf8 and
// pathText touch only bytes that are not valid UTF-8.
TEST(TextTest, Utf8ValidationRejectsMalformedSequences)
{
    EXPECT_TRUE(isValidUtf8("Иванов Пётр 🦷"));
    // In order: an overlong slash, the surrogate U+D800, a value past U+10FFFF, a lead byte with
    // nothing after it, and a continuation byte with no lead.
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xD0", "abc\x80"})
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
}

TEST(TextTest, Utf16RoundTripIncludingSurrogatePairs)
{
    const std::string text = "Зуб 46 🦷";
    const auto utf16 = utf8ToUtf16(text);
    ASSERT_TRUE(utf16);
    // Three letters, a space, two digits, a space and a surrogate pair: 3 + 1 + 2 + 1 + 2 = 9.
    EXPECT_EQ(utf16->size(), 9u); // the emoji takes two code units
    EXPECT_EQ(utf16ToUtf8(*utf16), text);
    EXPECT_EQ(utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx"); // lone surrogate
    EXPECT_FALSE(utf8ToUtf16("\xFF"));
}

TEST(TextTest, TruncationNeverSplitsACharacter)
{
    const std::string name = "Петров"; // two bytes per letter
    // Letters end at bytes 2, 4 and 6, so a limit of 5 falls inside the third and the cut moves
    // back to 4.
    EXPECT_EQ(truncateUtf8(name, 5), "Пе");
    EXPECT_EQ(truncateUtf8(name, 4), "Пе");
    EXPECT_EQ(truncateUtf8(name, 64), name);
    // The emoji takes four bytes; with room for three nothing is left.
    EXPECT_EQ(truncateUtf8("🦷", 3), "");
    EXPECT_TRUE(isValidUtf8(truncateUtf8(name, 1)));
}

TEST(TextTest, TrimAndAsciiCase)
{
    EXPECT_EQ(trimmed("  \t Смирнова\r\n"), "Смирнова");
    EXPECT_EQ(trimmed(" \n "), "");
    EXPECT_EQ(toUpperAscii("abc-Ж"), "ABC-Ж");
    EXPECT_EQ(toLowerAscii("DCM"), "dcm");
}

TEST(TextTest, PrintableTextReplacesControlCharactersAndBrokenBytes)
{
    // One mark stands for a whole control character, so the two bytes of U+009B give one, while
    // bytes that are no UTF-8 give one each. The NUL case states its length of 5 because a view
    // made from the bare literal would end at the NUL.
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"Снимок 01.dcm", "Снимок 01.dcm"},
        {"a\nb\rc\td", "a\uFFFDb\uFFFDc\uFFFDd"},
        {"\x1b[31mred", "\uFFFD[31mred"},
        {"del\x7f", "del\uFFFD"},
        {"c1\xc2\x9b", "c1\uFFFD"},           // U+009B, the one-byte terminal escape
        {"bad\xff\xfe", "bad\uFFFD\uFFFD"},    // no UTF-8 at all
        {"cut\xd0", "cut\uFFFD"},             // a character cut in two
        {std::string_view("nul\0x", 5), "nul\uFFFDx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printableText(c.in), c.out) << c.in;
        EXPECT_TRUE(isValidUtf8(printableText(c.in)));
    }
}

TEST(TextTest, ValidUtf8KeepsUtf8AndReplacesEachBrokenByteAsQtDoes)
{
    // The replacements are those QString::fromUtf8 and QFile::decodeName give.
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"Снимок 01.stl", "Снимок 01.stl"},
        {"a\nb\x1b[0m\x7f", "a\nb\x1b[0m\x7f"},                 // valid UTF-8 is never touched
        {"\xe9t\xe9.stl", "\uFFFDt\uFFFD.stl"},                   // Latin-1
        {"\xc8\xe2\xe0\xed\xee\xe2", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"}, // "Иванов" in code page 1251
        {"a\xe2\x82z", "a\uFFFD\uFFFDz"},                         // a character cut short
        {"\xf0\x9f\x98z", "\uFFFD\uFFFD\uFFFDz"},
        {"\xc0\xafz", "\uFFFD\uFFFDz"},                           // overlong
        {"\xed\xa0\x80z", "\uFFFD\uFFFD\uFFFDz"},                // a surrogate
        {"\xf4\x90\x80\x80z", "\uFFFD\uFFFD\uFFFD\uFFFDz"},      // past U+10FFFF
        {"end\xd0", "end\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validUtf8(c.in), c.out) << c.in;
        // The path is built from the raw bytes, so pathText meets the same broken input as
        // validUtf8 and must give the same text.
        EXPECT_EQ(pathText(std::filesystem::path(std::string(c.in))), c.out) << c.in;
    }
    // filename() drops the folder before the conversion, so only the broken byte in the name
    // itself leaves a mark.
    EXPECT_EQ(pathText(std::filesystem::path("/tmp/\xe9/Скан \xff.zip").filename()), "Скан \uFFFD.zip");
}

} // namespace
} // namespace quor::core
