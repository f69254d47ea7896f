// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/Base64.h"
#include "inbox/InboxByteSize.h"
#include "inbox/InboxCode.h"

#include <gtest/gtest.h>

namespace quor::inbox {
namespace {

// Pins down the small text helpers of the inbox with tables of exact inputs and results: receive
// codes, Base64 and size labels. A typed code is first normalised, which drops separators and
// anything up to the last `#` but keeps letters, and only then validated as six ASCII digits
// ending in a Damm check digit. The helpers are called directly and share no state, so each test
// stands alone.
TEST(InboxCode, NormalisesTypedAndPastedText)
{
    struct Case {
        const char* text;
        const char* code;
    };
    const Case cases[] = {
        {"123 459", "123459"},
        {" 12-34\n59 ", "123459"},
        {"https://example.org/inbox#123459", "123459"},
        {"a#b#12 34 59", "123459"},
        {"\xC2\xA0" "123\xE2\x80\x83" "459", "123459"}, // no-break and em spaces
        {" - -\n", ""},
        {"", ""},
        {"12a", "12a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizedInboxCode(c.text), c.code) << c.text;
}

TEST(InboxCode, DammDigitCatchesSingleErrorsAndAdjacentSwaps)
{
    EXPECT_TRUE(isValidInboxCode("123459"));
    EXPECT_FALSE(isValidInboxCode("123458"));
    const std::string valid = "123459";
    // Tries all 54 single-digit changes (six places, nine other digits) and the five swaps of
    // neighbours, which all differ in 123459.
    for (std::size_t i = 0; i < valid.size(); ++i) {
        for (char d = '0'; d <= '9'; ++d) {
            if (d == valid[i])
                continue;
            std::string changed = valid;
            changed[i] = d;
            EXPECT_FALSE(isValidInboxCode(changed)) << changed;
        }
        if (i + 1 < valid.size() && valid[i] != valid[i + 1]) {
            std::string swapped = valid;
            std::swap(swapped[i], swapped[i + 1]);
            EXPECT_FALSE(isValidInboxCode(swapped)) << swapped;
        }
    }
    // The check digit of 12345 is 9, which makes 123459 the valid code.
    EXPECT_EQ(dammCheck(0, "12345"), 9);
    EXPECT_FALSE(isValidInboxCode("12345"));
    // A Damm number stays valid when a 0 is added, so only the length rule refuses this one.
    EXPECT_FALSE(isValidInboxCode("1234590"));
    EXPECT_FALSE(isValidInboxCode("12345\xD9\xA9")); // an Arabic-Indic digit is no ASCII digit
    EXPECT_FALSE(isValidInboxCode("12345\xEF\xBC\x99")); // full-width 9
}

// Only ASCII letters count as letters, and only a text of six characters is split into two groups
// of three; other lengths come back unchanged.
TEST(InboxCode, LettersAndDisplayForm)
{
    EXPECT_TRUE(inboxCodeHasLetters("12a"));
    EXPECT_FALSE(inboxCodeHasLetters("12\xD0\xB1")); // Cyrillic б only
    EXPECT_FALSE(inboxCodeHasLetters("123 459"));
    EXPECT_EQ(inboxCodeDisplay("123459"), "123 459");
    EXPECT_EQ(inboxCodeDisplay("12345"), "12345");
    EXPECT_EQ(inboxCodeDisplay("1234567"), "1234567");
}

TEST(InboxBase64, RoundTripsAndRefusesNonCanonicalText)
{
    const std::vector<std::uint8_t> bytes{0, 1, 2, 250, 251, 252, 253};
    // Lengths 0 to 7 cover empty input and each padding form: none, one `=` and two.
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        const std::string text = base64Encode(part);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(base64Decode(text), part);
    }
    EXPECT_EQ(base64Encode(std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
    // `Zm9vYh==` differs from the right text only in spare bits that a lax decoder would drop,
    // giving "foob" again. Refusing it, like line breaks, the URL alphabet and misplaced padding,
    // leaves one accepted text for the same bytes.
    for (const char* bad : {"Zm9vYg=", "Zm9vYh==", "Zm9v\nYg==", "Zm9-Yg==", "=m9v", "Zg=a", "Zm9vYg==Zm9v"})
        EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST(InboxByteSize, RussianSizeTexts)
{
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // The unit is chosen by the byte count before rounding, so 1024 МБ can appear just below 1
    // GiB. Half a MiB is not rounded up to 1 МБ, while 1.5 MiB becomes 2 МБ.
    const Case cases[] = {
        {-5, "меньше 1 МБ"},
        {0, "меньше 1 МБ"},
        {524288, "меньше 1 МБ"},
        {1048576, "1 МБ"},
        {1572864, "2 МБ"},
        {1073216512, "1023 МБ"}, // 1023.4990 MiB
        {1073217536, "1024 МБ"}, // 1023.5 MiB: a half rounds up, still no gibibyte text
        {1073741824, "1,0 ГБ"},
        {1610612736, "1,5 ГБ"},
        {10737418240, "10,0 ГБ"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatByteSize(c.bytes), c.text) << c.bytes;
}

} // namespace
} // namespace quor::inbox
