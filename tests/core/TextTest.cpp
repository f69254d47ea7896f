// SPDX-License-Identifier: LicenseRef-Quor
#include "core/Text.h"

#include <gtest/gtest.h>

namespace quor::core {
namespace {

TEST(TextTest, Utf8ValidationRejectsMalformedSequences)
{
    EXPECT_TRUE(isValidUtf8("Иванов Пётр 🦷"));
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xD0", "abc\x80"})
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
}

TEST(TextTest, Utf16RoundTripIncludingSurrogatePairs)
{
    const std::string text = "Зуб 46 🦷";
    const auto utf16 = utf8ToUtf16(text);
    ASSERT_TRUE(utf16);
    EXPECT_EQ(utf16->size(), 9u); // the emoji takes two code units
    EXPECT_EQ(utf16ToUtf8(*utf16), text);
    EXPECT_EQ(utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx"); // lone surrogate
    EXPECT_FALSE(utf8ToUtf16("\xFF"));
}

TEST(TextTest, TruncationNeverSplitsACharacter)
{
    const std::string name = "Петров"; // two bytes per letter
    EXPECT_EQ(truncateUtf8(name, 5), "Пе");
    EXPECT_EQ(truncateUtf8(name, 4), "Пе");
    EXPECT_EQ(truncateUtf8(name, 64), name);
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

} // namespace
} // namespace quor::core
