// SPDX-License-Identifier: LicenseRef-Quor
#include "core/TextCase.h"

#include <gtest/gtest.h>

namespace quor::core {
namespace {

TEST(TextCase, LowerCasingUndoesUpperCasingOverTheLatinGreekAndCyrillicBlocks)
{
    int letters = 0;
    for (char32_t c = 0; c < 0x530; ++c) {
        const char32_t upper = upperCased(c);
        if (upper == c)
            continue;
        ++letters;
        EXPECT_EQ(upperCased(upper), upper) << std::hex << static_cast<unsigned>(c);
        if (c != 0x3C2) { // final sigma lowers to the ordinary sigma
            EXPECT_EQ(lowerCased(upper), c) << std::hex << static_cast<unsigned>(c);
        }
    }
    EXPECT_GT(letters, 250); // the loop did meet the letter blocks
    for (char32_t c = 0; c < 0x530; ++c) {
        if (lowerCased(c) != c) {
            EXPECT_EQ(upperCased(lowerCased(c)), c) << std::hex << static_cast<unsigned>(c);
        }
    }
    EXPECT_EQ(lowerCased(0x3A3), char32_t{0x3C3});
}

TEST(TextCase, TextCasingMapsLettersAndKeepsEverythingElse)
{
    EXPECT_EQ(upperCasedText("Иванов ёж Émile straße"), "ИВАНОВ ЁЖ ÉMILE STRAßE");
    EXPECT_EQ(lowerCasedText("CBCT Ёлка ÄÖÜ ŁÓDŹ"), "cbct ёлка äöü łódź");
    EXPECT_EQ(lowerCasedText("A\xFF" "B"), "a\xFF" "b"); // a stray byte stays as it was
}

} // namespace
} // namespace quor::core
