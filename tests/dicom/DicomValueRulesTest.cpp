// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/DicomParser.h"

#include <gtest/gtest.h>

#include "DicomFileBuilder.h"

namespace quor::dicom {
namespace {

using namespace quor::dicom::DicomParser;
using namespace quor::dicom::test;

// The span points into the caller's characters without copying them, so the text has to outlive
// it. A temporary std::string lasts until the end of its full expression, which covers a call
// inside an EXPECT. A plain literal is measured up to its first NUL, so input with NUL bytes needs
// a std::string with an explicit length.
std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(DicomValueRulesTest, CleanedText)
{
    EXPECT_EQ(cleanedText(bytesOf(" \t1.2.3\r\n")), "1.2.3");
    // The length 7 keeps both NUL bytes in the input. The inner one is dropped rather than ending
    // the text, so the ".3" after it still joins "1.2".
    EXPECT_EQ(cleanedText(bytesOf(std::string("1.2\0.3\0", 7))), "1.2.3");
    // The literal is split because a hex escape takes in every hex digit that follows, so \xAD
    // would swallow the A. These control and space-like Latin-1 bytes go from the ends, while the
    // inner space stays.
    EXPECT_EQ(cleanedText(bytesOf("\xA0\xAD" "A B\x85")), "A B");
    EXPECT_EQ(cleanedText(bytesOf("M\xFCller")), "M\xC3\xBCller"); // ISO 8859-1 to UTF-8
    EXPECT_EQ(cleanedText(bytesOf("")), "");
}

TEST(DicomValueRulesTest, Integers)
{
    EXPECT_EQ(integerValue(bytesOf("42")), 42);
    EXPECT_EQ(integerValue(bytesOf("+7\\8")), 7);
    EXPECT_EQ(integerValue(bytesOf("\\\\-5")), -5);
    EXPECT_EQ(integerValue(bytesOf("9223372036854775807")), INT64_MAX);
    // A component must be an integer as a whole and fit 64 bits: 9223372036854775808 is one above
    // INT64_MAX, and "12a" is not cut down to 12. In "1 \2" the space spoils the first component,
    // and the 2 after it is not taken instead.
    for (const char* bad : {"", "\\", "4.5", "12a", "9223372036854775808", "+", "+-1", "1 \\2"})
        EXPECT_FALSE(integerValue(bytesOf(bad))) << bad;
}

TEST(DicomValueRulesTest, Numbers)
{
    EXPECT_EQ(numberList(bytesOf("0.25\\x\\ 9 \\1e1")), (std::vector<double>{0.25, 9, 10}));
    EXPECT_EQ(numberList(bytesOf("0x1p3\\.5\\-2.")), (std::vector<double>{8, 0.5, -2}));
    const auto special = numberList(bytesOf("INF\\-Infinity\\nan"));
    ASSERT_EQ(special.size(), 3u);
    EXPECT_TRUE(std::isinf(special[0]) && special[0] > 0);
    EXPECT_TRUE(std::isinf(special[1]) && special[1] < 0);
    EXPECT_TRUE(std::isnan(special[2]));
    // An unreadable component is passed over, so "abc" leads on to 3. "1,5" is a single component
    // that does not parse to its end, so it yields nothing rather than 1.
    EXPECT_EQ(firstNumber(bytesOf("abc\\3")), 3.0);
    EXPECT_FALSE(firstNumber(bytesOf("1,5")));
    EXPECT_EQ(exactNumbers(bytesOf("1.5\\-2\\3e1"), 3), (std::vector<double>{1.5, -2, 30}));
    // The count has to match: "1\\2" has three components, but the empty middle one is no number.
    // A nan is refused here although numberList accepts it.
    EXPECT_FALSE(exactNumbers(bytesOf("1\\2"), 3));
    EXPECT_FALSE(exactNumbers(bytesOf("1\\\\2"), 3));
    EXPECT_FALSE(exactNumbers(bytesOf("1\\2\\nan"), 3));
}

TEST(DicomValueRulesTest, NumbersIgnoreTheProcessLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The next setlocale call may overwrite the storage behind the returned pointer, so the name
    // is copied before the loop changes the locale.
    const std::string saved = previous ? previous : "C";
    // Any locale with a decimal comma will do; without one the check still holds.
    for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name))
            break;
    }
    EXPECT_EQ(firstNumber(bytesOf("0.25")), 0.25);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(DicomValueRulesTest, SixteenBitValues)
{
    // The last argument selects big-endian order: the bytes 02 01 read as 0x0102 without it and
    // 0x0201 with it. A single byte is too short for a value and gives 0.
    EXPECT_EQ(uint16Value(bytesOf("\x02\x01"), "US", false), 0x0102);
    EXPECT_EQ(uint16Value(bytesOf("\x02\x01"), "US", true), 0x0201);
    EXPECT_EQ(uint16Value(bytesOf("\x02\x01"), "  ", false), 0x0102);
    EXPECT_EQ(uint16Value(bytesOf("\x02"), "SS", false), 0);
    // IS values are text. 70000 and -1 lie outside 0 to 65535 and give 0 instead of wrapping,
    // which would turn 70000 into 4464.
    EXPECT_EQ(uint16Value(bytesOf("512 "), "IS", false), 512);
    EXPECT_EQ(uint16Value(bytesOf("70000"), "IS", false), 0);
    EXPECT_EQ(uint16Value(bytesOf("-1"), "IS", false), 0);
}

TEST(DicomValueRulesTest, CharacterSets)
{
    // An empty first component is passed over in favour of the next, letter case does not matter,
    // and the "ISO 2022 IR" spelling maps like "ISO_IR". An empty value falls back to Latin-1.
    const std::pair<const char*, TextEncoding> cases[] = {
        {"ISO_IR 192", TextEncoding::utf8},          {"\\ISO 2022 IR 144", TextEncoding::isoCyrillic},
        {"iso_ir 144", TextEncoding::isoCyrillic},   {"ISO_IR 100", TextEncoding::isoLatin1},
        {"GB18030", TextEncoding::gb18030},          {"ISO_IR 101", TextEncoding::isoLatin2},
        {"ISO_IR 138", TextEncoding::isoHebrew},     {"ISO_IR 148", TextEncoding::isoLatin5},
        {"ISO_IR 6", TextEncoding::isoLatin1},       {"", TextEncoding::isoLatin1},
    };
    for (const auto& [value, encoding] : cases)
        EXPECT_EQ(encodingForCharacterSet(bytesOf(value)), encoding) << value;
}

// "Иванов" in the encodings Russian systems write.
const std::string kIvanovUtf8 = "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2";
const std::string kIvanov1251 = "\xC8\xE2\xE0\xED\xEE\xE2";
const std::string kIvanovIso5 = "\xB8\xD2\xD0\xDD\xDE\xD2";
// DOS 866 text is taken only when Windows-1251 fails or finds no Cyrillic:
// "ДЕД" reads as punctuation in Windows-1251, and "Шмидт" holds 0x98, which
// Windows-1251 does not define.
const std::string kDed866 = "\x84\x85\x84";
const std::string kSchmidt866 = "\x98\xAC\xA8\xA4\xE2";

TEST(DicomValueRulesTest, LocalizedTextFindsCyrillic)
{
    struct Case {
        std::string bytes;
        bool declared;
        TextEncoding encoding;
        std::string expected;
    };
    // The declared encoding is a hint, not a verdict: valid UTF-8 wins over a declared Latin-1,
    // and Windows-1251 can win over a declared GB 18030. A change to one guess can tip another
    // row, so the rows belong together.
    const Case cases[] = {
        {kIvanov1251, false, TextEncoding::isoLatin1, kIvanovUtf8},
        {kIvanov1251, true, TextEncoding::utf8, kIvanovUtf8},       // invalid UTF-8, still Windows-1251
        {kIvanovIso5, true, TextEncoding::isoCyrillic, kIvanovUtf8}, // the declared encoding
        {kIvanovUtf8, false, TextEncoding::isoLatin1, kIvanovUtf8},
        {kIvanovUtf8, true, TextEncoding::isoLatin1, kIvanovUtf8},
        {kDed866, false, TextEncoding::isoLatin1, "\xD0\x94\xD0\x95\xD0\x94"},
        {kSchmidt866, false, TextEncoding::isoLatin1, "\xD0\xA8\xD0\xBC\xD0\xB8\xD0\xB4\xD1\x82"},
        {"M\xC3\xBCller", false, TextEncoding::isoLatin1, "M\xC3\xBCller"}, // Latin UTF-8
        {"\x1B$BDoe\x1B(B", false, TextEncoding::isoLatin1, "Doe"},
        {"Doe^John", true, TextEncoding::isoCyrillic, "Doe^John"},
        {"\xA7\xA1\xA7\xA2", true, TextEncoding::gb18030, "\xD0\x90\xD0\x91"}, // Cyrillic in GB 18030
        {"\xB0\xA1", true, TextEncoding::gb18030, "\xC2\xB0\xD0\x8E"}, // no Cyrillic there: Windows-1251 wins
        // Latin-1 names, declared or not, are not read as Windows-1251 ("Mьller^Jьrgen").
        {"M\xFCller^J\xFCrgen", true, TextEncoding::isoLatin1, "M\xC3\xBCller^J\xC3\xBCrgen"},
        {"M\xFCller^J\xFCrgen", false, TextEncoding::isoLatin1, "M\xC3\xBCller^J\xC3\xBCrgen"},
        {"H\xE9l\xE8ne", false, TextEncoding::isoLatin1, "H\xC3\xA9l\xC3\xA8ne"},
        {"\xA3ukasz^W\xF3jcik", true, TextEncoding::isoLatin2, "\xC5\x81ukasz^W\xC3\xB3jcik"}, // the declared Latin-2
        // Windows-1251 with a Latin look-alike typed inside a word, or a Latin word beside Russian ones.
        {"\xC8\xE2\xE0\xEDo\xE2", false, TextEncoding::isoLatin1, "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBDo\xD0\xB2"},
        {"CBCT \xEE\xE1\xFA\xB8\xEC", true, TextEncoding::isoLatin1,
         "CBCT \xD0\xBE\xD0\xB1\xD1\x8A\xD1\x91\xD0\xBC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeLocalizedText(bytesOf(c.bytes), c.declared, c.encoding), c.expected) << c.bytes;
    // The spaces at the ends are trimmed, while the caret between the name parts is kept.
    EXPECT_EQ(localizedText(bytesOf(" " + kIvanov1251 + "^\xC8\xE2\xE0\xED \0"), false, TextEncoding::isoLatin1),
              kIvanovUtf8 + "^\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD");
}

TEST(DicomValueRulesTest, LocalizedTextInParsedFile)
{
    const Encoder enc;
    const auto parseWith = [&](const std::string& charset, const std::string& name) {
        std::string dataSet = charset.empty() ? "" : enc.element(0x0008, 0x0005, "CS", charset);
        dataSet += enc.element(0x0010, 0x0010, "PN", name) + image(enc, 2, 3, patternBytes(12));
        auto file = DicomParser::parse(bufferOf(part10(kExplicitLE, dataSet)), "/a.dcm", false);
        EXPECT_TRUE(file);
        // ASSERT macros return void and cannot stand in a lambda that returns a string. A failed
        // parse is therefore recorded by EXPECT, and the empty string avoids dereferencing a
        // result that holds an error.
        return file ? (*file)->metadata().patientName : std::string();
    };
    EXPECT_EQ(parseWith("", kIvanov1251), kIvanovUtf8);
    // The bytes cannot be UTF-8 as declared: 0xC8 opens a two-byte sequence, but the 0xE2 after it
    // is not a continuation byte, which would lie in 0x80 to 0xBF.
    EXPECT_EQ(parseWith("ISO_IR 192", kIvanov1251), kIvanovUtf8);
    EXPECT_EQ(parseWith("ISO_IR 144", kIvanovIso5), kIvanovUtf8);
    EXPECT_EQ(parseWith("ISO_IR 192", kIvanovUtf8), kIvanovUtf8);
    EXPECT_EQ(parseWith("ISO_IR 100", "M\xFCller^J\xFCrgen"), "M\xC3\xBCller^J\xC3\xBCrgen");
}

} // namespace
} // namespace quor::dicom
