// SPDX-License-Identifier: LicenseRef-Quor
#include "home/RecentStudy.h"

#include "HomeTestData.h"

#include <gtest/gtest.h>

namespace quor::home {
namespace {

using namespace test;

// Checks which studies count as recent, which series stands for each, and what text its card
// shows. RecentStudy::mostRecent turns patients into a list of entries, and ids() reduces each to
// "study:series", so one comparison covers the selection, the order and the chosen series. The
// card texts are tested on entries built directly, which allows combinations such as a series id
// that the study does not contain.
std::vector<std::string> ids(const std::vector<RecentStudy>& list)
{
    std::vector<std::string> result;
    for (const auto& entry : list)
        result.push_back(entry.id() + ":" + entry.seriesID);
    return result;
}

TEST(RecentStudyTest, OpenedStudiesComeNewestFirstUpToTheLimit)
{
    // The last argument of makeStudy is minutes since opening, so a larger number is older.
    // "never" has no opening time and is left out; "empty" was opened last of all but has no
    // series to show, so it is left out too.
    const auto patients = std::vector<dicom::DicomPatientPtr>{
        makePatient("p1", "A^B",
                    {makeStudy("old", {makeSeries("s1", 1)}, 50), makeStudy("never", {makeSeries("s2", 1)}, {}),
                     makeStudy("tieA", {makeSeries("s3", 1)}, 10)}),
        makePatient("p2", "C^D",
                    {makeStudy("new", {makeSeries("s4", 1)}, 1), makeStudy("tieB", {makeSeries("s5", 1)}, 10),
                     makeStudy("empty", {}, 0)}),
    };
    // tieA and tieB were both opened 10 minutes ago and keep the order of the patient list, even
    // across patients.
    EXPECT_EQ(ids(RecentStudy::mostRecent(patients, 10)),
              (std::vector<std::string>{"new:s4", "tieA:s3", "tieB:s5", "old:s1"}));
    EXPECT_EQ(ids(RecentStudy::mostRecent(patients, 2)), (std::vector<std::string>{"new:s4", "tieA:s3"}));
    EXPECT_TRUE(RecentStudy::mostRecent(patients, 0).empty());
    // A negative limit acts like zero.
    EXPECT_TRUE(RecentStudy::mostRecent(patients, -3).empty());
}

TEST(RecentStudyTest, TheMainSeriesIsChosenAmongLoaded16BitSeriesOfTenFilesElseAmongAll)
{
    // Within the competing set the highest file count wins: with none qualifying, 9 files beat 5
    // and 2. Equal counts, including zero against zero, go to the earlier series.
    const struct {
        const char* name;
        std::vector<dicom::DicomSeriesPtr> series;
        const char* chosen;
    } cases[] = {
        // The 8-bit series has more slices but does not qualify; 10 files do, 9 do not.
        {"qualifying wins", {makeSeries("a", 9), makeSeries("b", 10), makeSeries("c", 30, 8)}, "b"},
        {"none qualifies: all compete", {makeSeries("a", 5), makeSeries("b", 9), makeSeries("c", 2, 8)}, "b"},
        {"stubs without files count as none", {makeSeries("a", 0), makeSeries("b", 0)}, "a"},
        {"a tie keeps the earlier", {makeSeries("a", 12), makeSeries("b", 12)}, "a"},
    };
    for (const auto& c : cases) {
        // One patient with one study, so the list has a single entry and its series id is the
        // choice under test.
        const auto list =
            RecentStudy::mostRecent({makePatient("p", "A", {makeStudy("s", c.series, 1)})}, 4);
        ASSERT_EQ(list.size(), 1u) << c.name;
        EXPECT_EQ(list.front().seriesID, c.chosen) << c.name;
    }
}

TEST(RecentStudyTest, CardTextsFallBackWhenNamesDatesOrModalitiesAreMissing)
{
    const auto series = makeSeries("s", 1, 16, "CT");
    // The name falls back to the patient ID and then to a fixed text, and a name of separators
    // alone counts as missing. A date that cannot be formatted is shown as given; only an empty
    // one gets the fallback. An unknown series id gives "?" as modality.
    const struct {
        std::string name;
        std::string patientID;
        std::string date;
        std::string seriesID;
        std::string displayName;
        std::string dateText;
        std::string modality;
    } cases[] = {
        {"IVANOV^IVAN^PETROVICH", "P-7", "20240315", "s", "IVANOV I. P.", "15.03.2024", "CT"},
        {"^^", "P-7", "", "s", "P-7", "Без даты", "CT"},
        {"", "", "2024", "missing", "Без имени", "2024", "?"},
    };
    for (const auto& c : cases) {
        RecentStudy entry{makePatient("p", c.name, {}, c.patientID), makeStudy("st", {series}, 1, c.date),
                          c.seriesID};
        EXPECT_EQ(entry.displayName(), c.displayName);
        EXPECT_EQ(entry.dateText(), c.dateText);
        EXPECT_EQ(entry.modalityLabel(), c.modality);
    }
    // Here the series is found but its modality is empty, which gives the same "?" as a series
    // that is not found.
    RecentStudy noModality{makePatient("p", "A", {}), makeStudy("st", {makeSeries("s", 1, 16, "")}, 1), "s"};
    EXPECT_EQ(noModality.modalityLabel(), "?");
}

} // namespace
} // namespace quor::home
