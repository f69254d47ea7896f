// SPDX-License-Identifier: LicenseRef-Quor
#include "library/LibraryStore.h"

#include "LibraryStoreTestSupport.h"
#include "platform/MemoryTier.h"

#include <gtest/gtest.h>

namespace quor::library {
namespace {

using namespace test;


// Drives a library store through stubbed services and compares its answers: the listing it starts
// with, its open tabs and selection, change signals, merged rescans, tab titles and the folder
// stamp of an opened study. The tests build small trees with the support header's makers, pass
// them in through servicesWith, and then act on the store. Patients, studies and series are shared
// pointers, so a test that keeps its own pointer sees what the store changes in that object.
// seriesIDs flattens a study into its ids in stored order, which lets one comparison check both
// content and order.
std::vector<std::string> seriesIDs(const dicom::DicomStudyPtr& study)
{
    std::vector<std::string> ids;
    for (const auto& s : study->series())
        ids.push_back(s->id());
    return ids;
}

// The loader captures its own copy of the list, but the pointers in it still lead to the caller's
// patients. Services not set here keep their defaults; a test that needs another one must set it
// before the store is constructed.
LibraryStore::Services servicesWith(int tier, std::vector<dicom::DicomPatientPtr> library = {})
{
    LibraryStore::Services services;
    services.memoryTier = tier;
    services.loadLibrary = [library] { return library; };
    return services;
}

// One patient with one study of six series, one more than the five tabs a store of tier 1 keeps,
// so opening them all pushes a tab out.
std::vector<dicom::DicomPatientPtr> fiveSeriesTree()
{
    std::vector<dicom::DicomSeriesPtr> series;
    for (const char* id : {"a", "b", "c", "d", "e", "f"})
        series.push_back(makeSeries(id));
    return {makePatient("p", "IVANOV^IVAN^PETROVICH", {makeStudy("st", series, "CBCT")})};
}

TEST(LibraryStoreTest, StartsFromTheLibraryListingWithTheTabLimitOfTheMemoryTier)
{
    const auto library = fiveSeriesTree();
    LibraryStore small(servicesWith(0, library));
    EXPECT_EQ(small.maxOpenTabs(), 1);
    // Shared pointers compare by address, so the store has to hold the very same patients, not
    // equal copies.
    EXPECT_EQ(small.patients(), library);
    EXPECT_FALSE(small.isLoading());
    EXPECT_EQ(small.currentMode(), ViewerMode::dental);
    EXPECT_FALSE(small.selectedSeriesID());
    // The machine's memory decides: up to 9.5 GiB keeps one tab.
    const struct {
        // 9.5 × 2^30 is 10,200,547,328, so the second and third rows lie one byte apart on either
        // side of the limit: the limit itself still gives one tab, the next byte gives five.
        std::uint64_t bytes;
        int tabs;
    } machines[] = {{8ull << 30, 1}, {10'200'547'328ull, 1}, {10'200'547'329ull, 5}, {16ull << 30, 5}, {32ull << 30, 5}};
    for (const auto& machine : machines) {
        const int tier = static_cast<int>(platform::MemoryTier::levelForPhysicalMemory(machine.bytes));
        EXPECT_EQ(LibraryStore(servicesWith(tier)).maxOpenTabs(), machine.tabs) << machine.bytes;
    }
}

TEST(LibraryStoreTest, OpeningTabsMovesDuplicatesToTheEndAndDropsTheOldest)
{
    LibraryStore store(servicesWith(1, fiveSeriesTree()));
    for (const char* id : {"a", "b", "c", "a"})
        store.openTab(id);
    // Opening "a" again takes it from the front to the end, so "b" is now the oldest tab.
    EXPECT_EQ(store.openTabs(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(store.selectedSeriesID(), "a");
    for (const char* id : {"d", "e", "f"})
        store.openTab(id);
    // "d" and "e" fill the five places as b, c, a, d, e; "f" then drops "b". "a" stays because
    // reopening it made it younger than "b" and "c".
    EXPECT_EQ(store.openTabs(), (std::vector<std::string>{"c", "a", "d", "e", "f"}));
    EXPECT_EQ(store.selectedSeries()->id(), "f");
    // The time is set on the study that holds the series, and without this test supplying a
    // markOpened service.
    EXPECT_TRUE(store.patients()[0]->studies()[0]->lastOpenedAt());
}

// When the selected tab closes, the selection goes to the tab on its left, or to the new first tab
// if there was none. Closing "c" at index 2 selects index 1, "b"; closing "a" at index 0 selects
// what has moved to index 0, again "b".
TEST(LibraryStoreTest, ClosingTabsMovesTheSelection)
{
    struct Case {
        std::vector<std::string> open;
        std::string selected;
        std::string closed;
        std::vector<std::string> tabsAfter;
        std::optional<std::string> selectedAfter;
    } cases[] = {
        {{"a", "b", "c"}, "a", "a", {"b", "c"}, "b"},   // first tab: the new first
        {{"a", "b", "c"}, "c", "c", {"a", "b"}, "b"},   // third: its left neighbour
        {{"a", "b", "c"}, "b", "b", {"a", "c"}, "a"},
        {{"a"}, "a", "a", {}, std::nullopt},             // last tab: none
        {{"a", "b"}, "a", "b", {"a"}, "a"},               // not the selected tab
        {{"a", "b"}, "b", "z", {"a", "b"}, "b"},          // not open: nothing
    };
    for (const Case& c : cases) {
        LibraryStore store(servicesWith(1, fiveSeriesTree()));
        for (const auto& id : c.open)
            store.openTab(id);
        // openTab leaves the last opened id selected, so the selection under test has to be set
        // after the loop and before closing.
        store.setSelectedSeriesID(c.selected);
        store.closeTab(c.closed);
        EXPECT_EQ(store.openTabs(), c.tabsAfter) << c.closed;
        EXPECT_EQ(store.selectedSeriesID(), c.selectedAfter) << c.closed;
    }
}

TEST(LibraryStoreTest, SettersNotifyOnlyRealChanges)
{
    LibraryStore store(servicesWith(1, fiveSeriesTree()));
    int errors = 0, selections = 0, tabs = 0, tokens = 0, modes = 0;
    // A connection to a lambda without a context object runs inside the emitting call, so the
    // counters are up to date as soon as a setter returns.
    QObject::connect(&store, &LibraryStore::lastErrorChanged, [&] { ++errors; });
    QObject::connect(&store, &LibraryStore::selectedSeriesIDChanged, [&] { ++selections; });
    QObject::connect(&store, &LibraryStore::openTabsChanged, [&] { ++tabs; });
    QObject::connect(&store, &LibraryStore::viewerModeRequestTokenChanged, [&] { ++tokens; });
    QObject::connect(&store, &LibraryStore::requestedViewerModeChanged, [&] { ++modes; });

    store.setLastError(std::string("x"));
    store.setLastError(std::string("x"));
    store.setLastError(std::nullopt);
    // Setting "x" and clearing it count; the repeated "x" between them is silent.
    EXPECT_EQ(errors, 2);

    store.openTab("a");
    store.openTab("a"); // same list, same selection
    EXPECT_EQ(tabs, 1);
    EXPECT_EQ(selections, 1);

    store.requestViewerMode(ViewerMode::scanViewer);
    // The mode does not change on the second request, so its signal stays silent and only the
    // token tells a listener that the request was made again.
    store.requestViewerMode(ViewerMode::scanViewer);
    EXPECT_EQ(tokens, 2); // the counter always changes
    EXPECT_EQ(modes, 1);
    EXPECT_EQ(store.viewerModeRequestToken(), 2);
}

// A merge matches by id: a rescanned series takes the place of the known one, a known series
// missing from the rescan stays, and the whole call gives one signal.
TEST(LibraryStoreTest, MergingARescanReplacesSeriesAndKeepsThemOrderedByNumber)
{
    auto known = makeStudy("st", {makeSeries("s2", 2), makeSeries("s4", 4)}, "Старое описание");
    auto patient = makePatient("p", "A", {known});
    LibraryStore store(servicesWith(1, {patient}));
    int notifications = 0;
    QObject::connect(&store, &LibraryStore::patientsChanged, [&] { ++notifications; });

    auto rescanned2 = makeSeries("s2", 2);
    // The known study holds numbers 2 and 4 and the rescan brings 3, 2 and 1 out of order. After
    // the merge the study must read 1 to 4, with "s4" kept although the rescan lacks it.
    store.mergeScanned({makePatient("p", "A", {makeStudy("st", {makeSeries("s3", 3), rescanned2, makeSeries("s1", 1)},
                                                         "Новое")}),
                        makePatient("q", "B", {makeStudy("other", {makeSeries("x", 9), makeSeries("y", 1)})})});

    EXPECT_EQ(notifications, 1);
    ASSERT_EQ(store.patients().size(), 2u);
    EXPECT_EQ(store.patients()[0], patient);
    EXPECT_EQ(seriesIDs(known), (std::vector<std::string>{"s1", "s2", "s3", "s4"}));
    // Same id and number as before, so only the address shows that the rescanned object replaced
    // the old one.
    EXPECT_EQ(known->series()[1], rescanned2);
    // The description the library already has wins over the one the rescan brings.
    EXPECT_EQ(known->description(), "Старое описание");
    // A new study keeps the order in which the scanner made its series.
    EXPECT_EQ(seriesIDs(store.patients()[1]->studies()[0]), (std::vector<std::string>{"x", "y"}));

    // A known patient with an unknown study id gets the study appended, again in the same patient
    // object the test holds.
    store.mergeScanned({makePatient("p", "A", {makeStudy("second", {makeSeries("z")})})});
    EXPECT_EQ(patient->studies().back()->id(), "second");
}

TEST(LibraryStoreTest, TabTitlesAndShortNames)
{
    auto named = makePatient("p", "IVANOV^IVAN^PETROVICH", {makeStudy("s1", {makeSeries("a")}, "CBCT")});
    auto unnamed = makePatient("q", "", {makeStudy("s2", {makeSeries("b")})});
    LibraryStore store(servicesWith(1, {named, unnamed}));
    EXPECT_EQ(store.tabTitle("a"), "IVANOV I. P. · CBCT");
    EXPECT_EQ(store.tabTitle("b"), "— · Исследование");
    EXPECT_EQ(store.tabTitle("missing"), "Исследование");
    EXPECT_EQ(store.patientShortName("a"), "IVANOV I. P.");
    EXPECT_EQ(store.patientShortName("b"), "—");
    EXPECT_EQ(store.patientShortName("missing"), "—");
}

TEST(LibraryStoreTest, OpeningALibraryStudyStampsItsFolder)
{
    auto study = makeStudy("s1", {makeSeries("a")});
    study->setLibraryFolder(std::filesystem::path("/library/p/s1"));
    std::vector<std::filesystem::path> stamped;
    auto services = servicesWith(1, {makePatient("p", "A", {study})});
    // The callback has to be in place before the services are moved into the store. It records
    // into a local list that is read right after the openTab calls.
    services.markOpened = [&stamped](const std::filesystem::path& folder) { stamped.push_back(folder); };
    LibraryStore store(std::move(services));
    store.openTab("a");
    // No study holds this series, so there is no folder to stamp and the list keeps its single
    // entry.
    store.openTab("unknown");
    EXPECT_EQ(stamped, (std::vector<std::filesystem::path>{"/library/p/s1"}));
    EXPECT_EQ(store.libraryFolderOfSeries("a"), std::filesystem::path("/library/p/s1"));
}

} // namespace
} // namespace quor::library
