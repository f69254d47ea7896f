// SPDX-License-Identifier: LicenseRef-Quor
#include "home/LibraryGroups.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace quor;
using namespace quor::home;

namespace {

// Checks how a flat list of patients becomes titled groups for the library, by date, by name or by
// search. Each test describes its patients with StudySpec values, which patient() turns into DICOM
// objects, and passes them to libraryGroups. outline() then flattens the result to one string per
// group, so a single comparison covers the titles, the order of groups and the order inside them.
// The remaining tests call the title and search helpers directly.
struct StudySpec {
    std::string date;
    std::string description = "КТ";
    int seriesCount = 1;
};

// Ids are derived from the patient's: "ivanov" gets studies "ivanov-0" and "ivanov-1", with series
// "ivanov-0-s0" and so on. The series hold no files, since the grouping tests depend only on
// dates, names, descriptions and series counts.
dicom::DicomPatientPtr patient(const std::string& id, const std::string& name, const std::vector<StudySpec>& specs)
{
    std::vector<dicom::DicomStudyPtr> studies;
    int index = 0;
    for (const StudySpec& spec : specs) {
        const std::string studyID = id + "-" + std::to_string(index++);
        std::vector<dicom::DicomSeriesPtr> series;
        for (int s = 0; s < spec.seriesCount; ++s)
            series.push_back(std::make_shared<dicom::DicomSeries>(studyID + "-s" + std::to_string(s), "", "CT", s + 1));
        studies.push_back(std::make_shared<dicom::DicomStudy>(studyID, spec.description, spec.date, std::move(series)));
    }
    return std::make_shared<dicom::DicomPatient>(id, id, name, std::move(studies));
}

/// Each group as "title: id id ...".
std::vector<std::string> outline(const std::vector<LibraryGroup>& groups)
{
    std::vector<std::string> lines;
    for (const LibraryGroup& group : groups) {
        std::string line = group.title.toStdString() + ":";
        for (const LibraryEntry& entry : group.entries)
            line += " " + entry.patient->id();
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(LibraryGroupsTest, MonthTitlesReadOnlyEightDigitDatesWithARealMonth)
{
    // Blanks around a date are ignored, but seven digits, dashes, months 00 and 13 and full-width
    // digits all give the undated title. The year is printed as a number, so 0099 reads 99.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"20240315", "Март 2024"},    {" 20240315 ", "Март 2024"}, {"20241201", "Декабрь 2024"},
        {"00990101", "Январь 99"},    {"2024-03-15", "Без даты"},  {"202403", "Без даты"},
        {"2024031", "Без даты"},      {"20241315", "Без даты"},    {"20240015", "Без даты"},
        {"", "Без даты"},             {"2024", "Без даты"},        {"２０２４０３１５", "Без даты"},
    };
    for (const auto& [date, title] : cases)
        EXPECT_EQ(monthTitle(date).toStdString(), title) << "date '" << date << "'";
}

TEST(LibraryGroupsTest, DateOrderIsNewestFirstStableAndGroupsOnlyNeighbours)
{
    const std::vector<dicom::DicomPatientPtr> patients = {
        patient("jan", "А", {{"20240110"}}),
        patient("mar15", "Б", {{"20230101"}, {"20240315"}}), // the newest study counts, not the first
        patient("year", "В", {{"2024"}}),
        patient("dec", "Г", {{"20231205"}}),
        patient("none", "Д", {{""}}),
        patient("mar20", "Е", {{"20240320"}}),
        patient("mar15b", "Ж", {{"20240315"}, {""}}),
    };
    // The bare "2024" sorts as text: after "20240110" in newest-first order, because it is a
    // prefix of it, and before "20231205". It has no month, so it breaks the run of titles, and
    // the undated title appears twice because only adjacent entries share a group. mar15 and
    // mar15b have the same newest date and keep their input order.
    EXPECT_EQ(outline(libraryGroups(patients, "", LibrarySort::date)),
              (std::vector<std::string>{"Март 2024: mar20 mar15 mar15b", "Январь 2024: jan", "Без даты: year",
                                        "Декабрь 2023: dec", "Без даты: none"}));
    // The store's own list is never reordered.
    EXPECT_EQ(patients.front()->id(), "jan");
}

TEST(LibraryGroupsTest, NameOrderUsesRussianCollationDisplayNamesAndKeepsEqualNamesInStoreOrder)
{
    const std::vector<dicom::DicomPatientPtr> patients = {
        patient("petrov", "ПЕТРОВ^ПЕТР", {{"20240101"}}),
        patient("zhukov", "Жуков", {{"20240101"}}),
        patient("abr-lower", "абрамов", {{"20240101"}}),
        patient("blank", "  ^ ", {{"20240101"}}),
        patient("yolkin", "ёлкин", {{"20240101"}}), // code order puts ё after ж; Russian collation does not
        patient("abr-upper", "Абрамов", {{"20240101"}}),
        patient("borisov", "Борисов", {{"20240101"}}),
    };
    // The two spellings of Абрамов compare equal without regard to case, so abr-lower stays first
    // as in the input. A name of only blanks and separators is shown as a bracketed placeholder,
    // which gives the "(" group ahead of the letters.
    EXPECT_EQ(outline(libraryGroups(patients, "", LibrarySort::name)),
              (std::vector<std::string>{"(: blank", "А: abr-lower abr-upper", "Б: borisov", "Ё: yolkin", "Ж: zhukov",
                                        "П: petrov"}));
}

TEST(LibraryGroupsTest, SearchGivesOneNewestFirstGroupBuiltFromTheMatchingStudiesOnly)
{
    const std::vector<dicom::DicomPatientPtr> patients = {
        patient("ivanov", "Иванов", {{"20240101", "верхняя челюсть"}, {"20240501", "ОПТГ", 2}}),
        patient("sidorov", "Сидоров", {{"20230301", "верхняя челюсть", 3}}),
        patient("petrov", "Петров", {{"20230101", "ОПТГ"}}),
    };
    // The query matches study descriptions here, not names. Petrov has no matching study and drops
    // out, and the name sort does not bring back letter groups while a search is on.
    const std::vector<LibraryGroup> groups = libraryGroups(patients, "верхн", LibrarySort::name);
    EXPECT_EQ(outline(groups), (std::vector<std::string>{"Совпадений: ivanov sidorov"}));
    const LibraryEntry& ivanov = groups.front().entries.front();
    // Taken from the matching study only; the patient's newer study of 20240501 does not match and
    // must not count.
    EXPECT_EQ(ivanov.latestDate, "20240101");
    // The shape follows what is left after filtering: one study with one series is Single, and
    // Sidorov's one study with three series is Series.
    EXPECT_TRUE(std::holds_alternative<library::LibraryNode::Single>(ivanov.node.shape()));
    EXPECT_TRUE(std::holds_alternative<library::LibraryNode::Series>(groups.front().entries.back().node.shape()));

    // Blanks are no search: the letter groups come back, with every study.
    const std::vector<LibraryGroup> blank = libraryGroups(patients, " \n\t ", LibrarySort::name);
    EXPECT_EQ(outline(blank), (std::vector<std::string>{"И: ivanov", "П: petrov", "С: sidorov"}));
    EXPECT_EQ(blank.front().entries.front().studies.size(), 2u);
    // Without the filter Ivanov has both studies again, so the same patient now has the Full
    // shape.
    EXPECT_TRUE(std::holds_alternative<library::LibraryNode::Full>(blank.front().entries.front().node.shape()));
}

TEST(LibraryGroupsTest, EmptyResultsHaveNoGroupsEvenWhileSearching)
{
    // No entries means no group at all, so a search without hits does not leave a match heading
    // over an empty list.
    EXPECT_TRUE(libraryGroups(std::vector<dicom::DicomPatientPtr>{}, "", LibrarySort::date).empty());
    EXPECT_TRUE(libraryGroups(std::vector<dicom::DicomPatientPtr>{}, "иван", LibrarySort::date).empty());
    EXPECT_TRUE(libraryGroups({patient("a", "Иванов", {{"20240101"}})}, "ничего", LibrarySort::date).empty());
}

TEST(LibraryGroupsTest, SearchCountsOnlyWhenSomethingButBlanksIsTyped)
{
    EXPECT_FALSE(isSearching(""));
    EXPECT_FALSE(isSearching("  \n\t"));
    // Blanks around a letter do not cancel the search.
    EXPECT_TRUE(isSearching(" и "));
}

TEST(LibraryGroupsTest, LetterTitleKeepsACombiningMarkWithItsLetter)
{
    // The first letter is two code units here, е and U+0308. Taking one unit would lose the mark
    // and file the name under Е. The title is also upper-cased, and an empty name gives an empty
    // title.
    EXPECT_EQ(letterTitle(QString::fromUtf8("е\u0308лкин")), QString::fromUtf8("Е\u0308"));
    EXPECT_EQ(letterTitle(QStringLiteral("(без имени)")), QStringLiteral("("));
    EXPECT_EQ(letterTitle(QString{}), QString{});
}
