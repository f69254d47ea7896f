// SPDX-License-Identifier: LicenseRef-Quor
#include "library/LibraryFormatting.h"

#include <gtest/gtest.h>

#include <limits>

namespace quor::library {
namespace {

using dicom::DicomSeries;
using dicom::DicomStudy;

// Builds a series without any files, so its slice count comes from `stubSlices`: 400 here reads as
// 400 slices in the formatted line.
dicom::DicomSeriesPtr series(std::string id, std::string description = {}, std::int64_t stubSlices = 0)
{
    return std::make_shared<DicomSeries>(std::move(id), std::move(description), "CT", 1,
                                         std::vector<dicom::DicomFilePtr>{}, stubSlices);
}

// The id and the date are the same for all studies made here; tests tell them apart by pointer,
// description or series list.
dicom::DicomStudyPtr study(std::vector<dicom::DicomSeriesPtr> list, std::string description = {})
{
    return std::make_shared<DicomStudy>("1.2", std::move(description), "20240315", std::move(list));
}

// The last two digits decide first: 11 to 14 take the many-form. Otherwise a last digit of 1 takes
// the singular, 2 to 4 the few-form and the rest the many-form. So 101 is singular, while 111 ends
// in 11 and is not. Negative counts follow their magnitude: -22 is worded like 22.
TEST(LibraryFormattingTest, CountPhrasesFollowTheRussianPluralRule)
{
    struct Case {
        std::int64_t count;
        const char* series;
        const char* slices;
    } cases[] = {
        {0, "0 серий", "0 срезов"},       {1, "1 серия", "1 срез"},         {2, "2 серии", "2 среза"},
        {3, "3 серии", "3 среза"},        {4, "4 серии", "4 среза"},        {5, "5 серий", "5 срезов"},
        {11, "11 серий", "11 срезов"},    {12, "12 серий", "12 срезов"},    {14, "14 серий", "14 срезов"},
        {21, "21 серия", "21 срез"},      {22, "22 серии", "22 среза"},     {25, "25 серий", "25 срезов"},
        {101, "101 серия", "101 срез"},   {102, "102 серии", "102 среза"},  {111, "111 серий", "111 срезов"},
        {112, "112 серий", "112 срезов"}, {122, "122 серии", "122 среза"},  {1001, "1001 серия", "1001 срез"},
        {-1, "-1 серия", "-1 срез"},      {-12, "-12 серий", "-12 срезов"}, {-22, "-22 серии", "-22 среза"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatSeriesCount(c.count), c.series) << c.count;
        EXPECT_EQ(formatSliceCount(c.count), c.slices) << c.count;
    }
    // The magnitude of the smallest count does not overflow: ...808 takes the many-form.
    EXPECT_EQ(formatSliceCount(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808 срезов");
}

// Carets and runs of spaces separate words, blank parts vanish, and a name with nothing left
// becomes the placeholder. Capitals are lowered after the first letter, also in Cyrillic and on
// both sides of a hyphen, but not afresh after an apostrophe: O'NEIL gives O'neil. Two-letter
// words such as DE and LA stay as they are, while DER becomes Der.
TEST(LibraryFormattingTest, PersonNames)
{
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"IVANOV^IVAN^IVANOVICH", "Ivanov Ivan Ivanovich"},
        {" ^ ^^  ", "(без имени)"},
        {"", "(без имени)"},
        {"Smith^J.", "Smith J."},
        {"PETROV.^A", "Petrov A"},
        {"ИВАНОВА-ПЕТРОВА^АННА", "Иванова-Петрова Анна"},
        {"ANNA-MARIA", "Anna-Maria"},
        {"O'NEIL", "O'neil"},
        {"PATIENT^12345", "Patient 12345"},
        {"VAN  DER^BERG", "Van Der Berg"},
        {"DE^LA", "DE LA"},
        {"ЁЛКИН^И.", "Ёлкин И."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatPersonName(c.input), c.expected) << c.input;
}

// A final dot survives after a single letter, as in an initial, and is dropped after a longer
// word. Words in mixed case are left alone, so McDonald keeps its inner capital while MCDONALD
// loses it. Doubled, leading and trailing hyphens are preserved.
TEST(LibraryFormattingTest, NameWords)
{
    EXPECT_EQ(formatNameWord("J."), "J.");
    EXPECT_EQ(formatNameWord("Ab."), "Ab");
    EXPECT_EQ(formatNameWord("MCDONALD"), "Mcdonald");
    EXPECT_EQ(formatNameWord("McDonald"), "McDonald");
    EXPECT_EQ(formatNameWord("A--B"), "A--B");
    EXPECT_EQ(formatNameWord("-AB-"), "-Ab-");
    EXPECT_EQ(formatNameWord("1100"), "1100");
}

// The two functions differ in strictness. formatDicomDate rearranges any eight digits and hands
// back other input unchanged, even with its spaces: " 2024031 " has seven digits and is not
// trimmed. dicomYearMonth has no such fallback: it accepts months 1 to 12 and gives nullopt for
// the rest.
TEST(LibraryFormattingTest, DicomDates)
{
    EXPECT_EQ(formatDicomDate("20240315"), "15.03.2024");
    EXPECT_EQ(formatDicomDate("  20240315 \n"), "15.03.2024");
    EXPECT_EQ(formatDicomDate("2024-03-15"), "2024-03-15");
    EXPECT_EQ(formatDicomDate(" 2024031 "), " 2024031 ");
    EXPECT_EQ(formatDicomDate("20241399"), "99.13.2024"); // not validated
    EXPECT_EQ(formatDicomDate(""), "");

    EXPECT_EQ(dicomYearMonth("20240315"), (YearMonth{2024, 3}));
    EXPECT_EQ(dicomYearMonth(" 20241201 "), (YearMonth{2024, 12}));
    EXPECT_EQ(dicomYearMonth("20241315"), std::nullopt);
    EXPECT_EQ(dicomYearMonth("20240015"), std::nullopt);
    EXPECT_EQ(dicomYearMonth(""), std::nullopt);
    EXPECT_EQ(dicomYearMonth("2024-3-1"), std::nullopt);
    // Eight numerals that are not ASCII digits pass the shape test but do not read as numbers.
    EXPECT_EQ(dicomYearMonth("٢٠٢٤٠٣١٥"), std::nullopt);
}

// The series description leads the line unless it is empty or merely repeats the study's
// description. In both of those cases the slice count stands alone, without the separating dot.
TEST(LibraryFormattingTest, SeriesLines)
{
    const auto stub = series("s1", "Axial", 400);
    EXPECT_EQ(formatSeriesLine(*study({stub}, "CBCT"), *stub), "Axial · 400 срезов");
    EXPECT_EQ(formatSeriesLine(*study({stub}, "Axial"), *stub), "400 срезов");
    const auto unnamed = series("s2", "", 1);
    EXPECT_EQ(formatSeriesLine(*study({unnamed}, "CBCT"), *unnamed), "1 срез");
}

// The shape follows from how many studies there are and how many series they hold. The caption
// follows from the shape: none for a single series, a count of series for one study with several,
// and a count of studies otherwise.
TEST(LibraryFormattingTest, NodeShapesAndEntryCaptions)
{
    const auto one = study({series("a")});
    const auto two = study({series("b"), series("c")});
    const auto none = study({});

    const LibraryNode single = LibraryNode::forStudies({one});
    ASSERT_TRUE(std::holds_alternative<LibraryNode::Single>(single.shape()));
    EXPECT_EQ(std::get<LibraryNode::Single>(single.shape()).series->id(), "a");
    EXPECT_EQ(formatEntryCount(single), std::nullopt);

    const LibraryNode empty = LibraryNode::forStudies({});
    ASSERT_TRUE(std::holds_alternative<LibraryNode::Studies>(empty.shape()));
    EXPECT_TRUE(std::get<LibraryNode::Studies>(empty.shape()).studies.empty());
    EXPECT_EQ(formatEntryCount(empty), "0 КТ");

    // One study without series is neither Single nor Series, since there is no series to show; it
    // stays a list of studies.
    const LibraryNode seriesless = LibraryNode::forStudies({none});
    EXPECT_TRUE(std::holds_alternative<LibraryNode::Studies>(seriesless.shape()));

    // No study here has more than one series, so the list stays flat. The study without series and
    // the repeated one are both counted, giving 3.
    const LibraryNode list = LibraryNode::forStudies({one, none, one});
    ASSERT_TRUE(std::holds_alternative<LibraryNode::Studies>(list.shape()));
    EXPECT_EQ(formatEntryCount(list), "3 КТ");

    const LibraryNode ofSeries = LibraryNode::forStudies({two});
    ASSERT_TRUE(std::holds_alternative<LibraryNode::Series>(ofSeries.shape()));
    EXPECT_EQ(std::get<LibraryNode::Series>(ofSeries.shape()).series.size(), 2u);
    EXPECT_EQ(formatEntryCount(ofSeries), "2 серии");

    // One study with two series among several is enough for the Full shape, which keeps the
    // studies in the order given.
    const LibraryNode full = LibraryNode::forStudies({one, two});
    ASSERT_TRUE(std::holds_alternative<LibraryNode::Full>(full.shape()));
    EXPECT_EQ(std::get<LibraryNode::Full>(full.shape()).studies.front(), one);
    EXPECT_EQ(formatEntryCount(full), "2 КТ");
}

} // namespace
} // namespace quor::library
