// SPDX-License-Identifier: LicenseRef-Quor
#include "library/LibrarySearch.h"
#include "library/PatientNames.h"

#include <gtest/gtest.h>

namespace quor::library {
namespace {

// Checks how patient names are shortened, how Cyrillic and Latin spellings are reduced to a common
// key, and how a typed query filters a patient tree. The search tests share a tree built by the
// patient and study helpers, and names turns the matches into lines of text, so an expectation
// shows both the patients and which of their studies were kept. The same queries go through the
// one-off filterPatients and through a LibrarySearchIndex, which answers from the tree as it was
// when the index was made.
TEST(PatientNamesTest, ShortNames)
{
    EXPECT_EQ(shortPatientName("IVANOV^IVAN^PETROVICH"), "IVANOV I. P.");
    // The initial is a whole character, not a byte: "И" takes two bytes in UTF-8.
    EXPECT_EQ(shortPatientName("Иванов^Иван"), "Иванов И.");
    EXPECT_EQ(shortPatientName(""), "—");
    // Separators alone leave no name parts, so the result is the same dash as for an empty name.
    EXPECT_EQ(shortPatientName("^^^"), "—");
    EXPECT_EQ(shortPatientName("IVANOV"), "IVANOV");
    // Carets and spaces both separate parts and empty parts are dropped: A, B and C remain, the
    // first in full and the others as initials.
    EXPECT_EQ(shortPatientName("  A^^B  C"), "A B. C.");
}

// Spellings meet when they reduce to the same key. Case is ignored, "Щ", "Sch" and "Shch" all
// become "sh", doubled letters shrink to one as in "hamer", and "x" becomes "ks" so that Alexey
// meets Алексей. Digits stay, while a lone "ъ" leaves an empty key, which the search has to treat
// apart.
TEST(PatientNamesTest, KeysOfTransliteratedSpellingsMeet)
{
    struct Case {
        const char* name;
        const char* key;
    } cases[] = {
        {"Щукин", "shukin"},           {"Schukin", "shukin"},      {"Shchukin", "shukin"},
        {"SHUKIN", "shukin"},          {"Хаммер", "hamer"},        {"Hammer", "hamer"},
        {"Sokolov Alexey", "sokolov aleksey"}, {"Соколов Алексей", "sokolov aleksey"},
        {"Юлия", "ula"},               {"Yuliya", "ula"},         {"Цой", "coy"},
        {"Tsoy", "coy"},               {"ъ", ""},                  {"1100", "1100"},
        {"Объект", "obekt"},           {"Wqj", "vky"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(patientNameKey(c.name), c.key) << c.name;
}

// The joined id is built as an argument before make_shared runs, while the moved strings are only
// emptied inside the call, so it still reads them in full.
dicom::DicomPatientPtr patient(std::string name, std::string patientID,
                               std::vector<dicom::DicomStudyPtr> studies)
{
    return std::make_shared<dicom::DicomPatient>(patientID + "\x1F" + name, std::move(patientID), std::move(name),
                                                 std::move(studies));
}

dicom::DicomStudyPtr study(std::string id, std::string description, std::string modality = "CT",
                           std::string seriesDescription = {})
{
    // Has to come before the return, which moves the id away. The study's single series carries
    // the modality and series description that queries can match.
    auto series = std::make_shared<dicom::DicomSeries>(id + ".1", std::move(seriesDescription), std::move(modality), 1);
    return std::make_shared<dicom::DicomStudy>(std::move(id), std::move(description), "20240315",
                                               std::vector<dicom::DicomSeriesPtr>{series});
}

// Gives one line per match, such as "SHUKIN^A: s1 s2". A patient without name and studies comes
// out as a bare ":".
std::vector<std::string> names(const std::vector<PatientMatch>& matches)
{
    std::vector<std::string> out;
    for (const auto& [p, studies] : matches) {
        std::string line = p->name() + ":";
        for (const auto& s : studies)
            line += " " + s->id();
        out.push_back(line);
    }
    return out;
}

// The tree is built anew for each test, so a test may change its patients without touching the
// others. The third patient has no name, id or studies and appears only for a blank query.
class LibrarySearchTest : public ::testing::Test {
protected:
    std::vector<dicom::DicomPatientPtr> tree{
        patient("SHUKIN^A", "P1", {study("s1", "Верхняя челюсть"), study("s2", "Нижняя челюсть", "MR")}),
        patient("PETROV^B", "ID-77", {study("s3", "Объём", "OT", "Зубы"), study("s4", "Плановое", "MR")}),
        patient("", "", {}),
    };
};

TEST_F(LibrarySearchTest, BlankQueryListsEveryPatient)
{
    EXPECT_EQ(names(filterPatients(tree, " \n\t")),
              (std::vector<std::string>{"SHUKIN^A: s1 s2", "PETROV^B: s3 s4", ":"}));
}

// A hit on the patient's name or ID lists all of that patient's studies; a hit on a study's date
// or description, or on its series, lists only the studies that match. So "щукин" gives s1 and s2,
// but "ct" gives s1 alone, since s2 is MR.
TEST_F(LibrarySearchTest, Queries)
{
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    } cases[] = {
        {"щукин", {"SHUKIN^A: s1 s2"}},               // the key bridges the alphabets
        {"  PETROV b ", {"PETROV^B: s3 s4"}},         // trimmed and lower-cased
        {"id-77", {"PETROV^B: s3 s4"}},               // patient ID
        {"ct", {"SHUKIN^A: s1"}},                     // modality of a series
        {"нижняя", {"SHUKIN^A: s2"}},                 // one study's description only
        {"зубы", {"PETROV^B: s3"}},                   // series description
        {"2024", {"SHUKIN^A: s1 s2", "PETROV^B: s3 s4"}}, // study date
        {"объём", {"PETROV^B: s3"}},
        {"ъ", {"PETROV^B: s3"}},                      // empty key: only the letter itself
        {"без имени", {}},                           // an unnamed patient without studies is never listed
        {"nobody", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(filterPatients(tree, c.query)), c.expected) << c.query;
}

TEST_F(LibrarySearchTest, IndexAnswersFromTheTreeAsIndexedAcrossKeystrokes)
{
    const LibrarySearchIndex index{tree};
    EXPECT_EQ(names(index.filter("щук")), (std::vector<std::string>{"SHUKIN^A: s1 s2"}));
    // The longer query follows the shorter one on the same index, as when a user goes on typing.
    EXPECT_EQ(names(index.filter("щукин")), (std::vector<std::string>{"SHUKIN^A: s1 s2"}));
    // The store replaces a patient's studies: until it hands the sidebar a new
    // index, answers stay those of the indexed tree and never mix the two.
    tree[1]->setStudies({});
    EXPECT_EQ(names(index.filter("зубы")), (std::vector<std::string>{"PETROV^B: s3"}));
    EXPECT_EQ(names(index.filter("")), (std::vector<std::string>{"SHUKIN^A: s1 s2", "PETROV^B: s3 s4", ":"}));
    // An index made after the change sees the emptied studies, so the old answer came from the
    // first index and not from the tree.
    EXPECT_TRUE(LibrarySearchIndex{tree}.filter("зубы").empty());
    EXPECT_TRUE(LibrarySearchIndex{}.filter("a").empty());
}

} // namespace
} // namespace quor::library
