// SPDX-License-Identifier: LicenseRef-Quor
#include "library/FolderName.h"

#include "core/Text.h"
#include "library/PatientIdentifier.h"

#include <gtest/gtest.h>

namespace quor::library {
namespace {

using namespace std::string_literals;

// Repeats whole pieces, so a multi-byte character is never split. A count of zero or less gives an
// empty string.
std::string repeat(std::string_view piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// What every folder name made from outside data must be: one plain component.
void expectOneComponent(const std::string& name)
{
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
    // A leading dot would make the folder hidden on Unix.
    EXPECT_NE(name.front(), '.');
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(name.find('\0'), std::string::npos);
    // In bytes, not characters: 255 is the usual limit for one name on Linux file systems.
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(core::isValidUtf8(name));
}

TEST(FolderNameTest, FolderSafeNameCases)
{
    // Blanks at the ends are trimmed, but a line break inside becomes "_". Only the leading dot is
    // replaced, so ".." gives "_.". Each invalid byte gives its own "_". The `s` suffix on the
    // case with "\0" keeps what follows the zero byte, where a plain literal would end.
    struct Case {
        std::string input;
        std::string expected;
    } cases[] = {
        {"TEST^PATIENT", "TEST PATIENT"},
        {"Иванов^Иван^^", "Иванов Иван"},
        {R"(a/b\c:d?e%f*g|h<i>j"k)", "a_b_c_d_e_f_g_h_i_j_k"},
        {"//", "__"},
        {"  \n\t ", "unknown"},
        {"", "unknown"},
        {"\u00A0 Петров \u3000", "Петров"},
        {".", "_"},
        {"..", "_."},
        {".hidden", "_hidden"},
        {"/", "_"},
        {"a\0b"s, "a_b"},
        {"a\nb", "a_b"},
        {"bad\xff\xfe", "bad__"},
        {repeat("Я", 100), repeat("Я", 80)},
        {repeat("ab", 40) + "  tail", repeat("ab", 40)},
        {repeat("x", 79) + "  y", repeat("x", 79) + " "}, // cut at 80, not trimmed again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(folderSafeName(c.input), c.expected);
        expectOneComponent(folderSafeName(c.input));
    }
    // 80 four-byte characters would not fit one component: cut at a character boundary.
    const std::string emoji = folderSafeName(repeat("\xF0\x9F\x98\x80", 100));
    // 255 / 4 leaves room for 63 whole characters, and 63 * 4 = 252 bytes.
    EXPECT_EQ(emoji.size(), 252u);
    expectOneComponent(emoji);
}

// The reserved names are matched ignoring case and after cleaning: "^scans^" first becomes
// "scans", then gets its "_". The identifier is used only when the name is empty, and "unknown"
// when both are.
TEST(FolderNameTest, PatientFolderAvoidsReservedNames)
{
    EXPECT_EQ(patientFolderName("Scans", "1"), "Scans_");
    EXPECT_EQ(patientFolderName("^scans^", "1"), "scans_");
    EXPECT_EQ(patientFolderName("study.json", "1"), "study.json_");
    EXPECT_EQ(patientFolderName("", "ID-7"), "ID-7");
    EXPECT_EQ(patientFolderName("", ""), "unknown");
    EXPECT_EQ(patientFolderName("..", ""), "_.");
}

TEST(FolderNameTest, StudyAndSeriesFolders)
{
    // The last 12 characters of the UID follow the date: "7.1.20240315" is exactly 12 long. A UID
    // shorter than that is used whole, as in "nodate_1.2".
    EXPECT_EQ(studyFolderName("20240315", "1.2.840.113619.7.1.20240315"), "20240315_7.1.20240315");
    EXPECT_EQ(studyFolderName("", "1.2"), "nodate_1.2");
    EXPECT_EQ(seriesFolderName("1.2.840.10008.5.1.4.1.1.2"), "series_.5.1.4.1.1.2");
    // Counted in characters: the space and three Cyrillic letters are 4 characters but 7 bytes.
    EXPECT_EQ(lastCharacters("Сто двадцать три", 4), " три");
    EXPECT_EQ(lastCharacters("1.2", 12), "1.2");
    // For these inputs only the rules of a single component are checked, not an exact name.
    // "2024\0" and "0315" are separate literals because "\003" would otherwise be read as one
    // octal escape.
    const std::pair<std::string, std::string> crafted[] = {
        {"../..", "../../../../x"},
        {"/", "/"},
        {".", ".."},
        {"..", ""},
        {"2024\0" "0315"s, "1.2\0.3"s},
        {repeat("9", 5000), repeat("Ж", 30)},
        {"\xff\xfe", "\xc0\xaf/.."},
    };
    for (const auto& [date, uid] : crafted) {
        SCOPED_TRACE(date + " | " + uid);
        expectOneComponent(studyFolderName(date, uid));
        expectOneComponent(seriesFolderName(uid));
    }
}

TEST(PatientIdentifierTest, MatchesTheLoaderRule)
{
    // The identifier is trimmed but keeps its case, while the name is upper-cased, "^" becomes a
    // space and runs of spaces shrink to one. The byte 0x1F parts the two.
    EXPECT_EQ(patientIdentifier(" 12 \n", "иванов^иван  петрович"), "12\x1FИВАНОВ ИВАН ПЕТРОВИЧ");
    EXPECT_EQ(patientIdentifier("", ""), "UNKNOWN\x1F");
    // The expected text is split after "\x1F" because the "D" of "DOE" would be read as another
    // hex digit.
    EXPECT_EQ(patientIdentifier("\t", "Doe^John^^^"), "UNKNOWN\x1F" "DOE JOHN");
    EXPECT_EQ(patientIdentifier("x", "  ёжиков^Šťastný  "), "x\x1FЁЖИКОВ ŠŤASTNÝ");
    EXPECT_EQ(patientIdentifier("a", "Doe^John"), patientIdentifier("a ", "DOE  JOHN"));
}

} // namespace
} // namespace quor::library
