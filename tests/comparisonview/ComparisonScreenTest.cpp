// SPDX-License-Identifier: LicenseRef-Quor
// The comparison screen: picker rows, slot and status texts, side requests, pair switching.
#include "ComparisonViewFixtures.h"
#include "comparisonview/AutoRegistrationSection.h"
#include "comparisonview/ComparisonExport.h"
#include "comparisonview/ComparisonLibraryPicker.h"
#include "comparisonview/ComparisonMPRGrid.h"
#include "comparisonview/ComparisonModeScreen.h"
#include "comparisonview/ComparisonSideColumn.h"
#include "comparisonview/ComparisonStacking.h"
#include "comparisonview/ComparisonTexts.h"
#include "comparisonview/ComparisonToolbar.h"
#include "comparisonview/ComparisonView.h"
#include "comparisonview/ComparisonWorkspace.h"
#include "comparisonview/PointPairSection.h"
#include "comparisonview/SuperimpositionPanel.h"
#include "library/LibraryStore.h"
#include "ui/QuorButton.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorSlider.h"
#include "workspace/panes/OrthoPane.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace quor::comparisonview {
namespace {

using test::patient;
using test::series;
using test::study;

/// Four patients: one single series without a date, one study of two series, two studies of
/// which one has two series, and a patient without studies.
std::vector<dicom::DicomPatientPtr> library()
{
    // Tests remove patients by position, pb at 1 and pc at 2, and expect rows in this order, so
    // new entries belong at the end. The empty dates, the empty description and the numbers 7 and
    // 1234 are each met by a caption check below.
    return {
        patient("pa", "ИВАНОВ^ИВАН", {study("sa", "", {series("a1")})}),
        patient("pb", "Петрова^Анна", {study("sb", "20250131", {series("b1", "", 7, 120), series("b2", "Тонкий срез", 1234)})}),
        patient("pc", "Смирнов^Олег",
                {study("sc1", "20240101", {series("c1")}), study("sc2", "", {series("c2"), series("c3")})}),
        patient("pd", "Пустой^Пациент", {}),
    };
}

// Turns rows into short strings that keep their order. A section header is written as # and its
// title. The prefixes in the ids tell the rows apart: s a patient with a single series, p a
// patient that opens, d a study with one series, t a study that opens, r a series inside.
std::vector<std::string> ids(const std::vector<PickerRow>& rows)
{
    std::vector<std::string> out;
    for (const PickerRow& row : rows)
        out.push_back(row.kind == PickerRow::Kind::section ? "#" + row.title : row.id);
    return out;
}

TEST(ComparisonPickerRows, ShapesOrderAndSections)
{
    struct Case {
        const char* name;
        PickerRowInput input;
        std::vector<std::string> expected;
    };
    const auto patients = library();
    // An input holds the patients, the search text, the opened patients, the opened studies, the
    // other side's series and the side being filled. In the third case pb has one study and lists
    // its series directly, pc lists its studies, and of these sc2 is opened too. The patient pd is
    // opened as well but has nothing to list. Section headers appear when the other side's series
    // belongs to a listed patient, and the second header is left out when nobody else is listed.
    const std::vector<Case> cases = {
        {"closed library order", {patients, "", {}, {}, std::nullopt, ComparisonSide::secondary},
         {"s-a1", "p-pb", "p-pc", "p-pd"}},
        {"an other series nobody holds keeps the flat list", {patients, "", {}, {}, "zz", ComparisonSide::secondary},
         {"s-a1", "p-pb", "p-pc", "p-pd"}},
        {"open entries and studies", {patients, "", {"pb", "pc", "pd"}, {"sc2"}, std::nullopt, ComparisonSide::secondary},
         {"s-a1", "p-pb", "r-b1", "r-b2", "p-pc", "d-c1", "t-sc2", "r-c2", "r-c3", "p-pd"}},
        {"the other side's patient first", {patients, "", {}, {}, "c1", ComparisonSide::secondary},
         {"#Этот пациент", "p-pc", "#Другие пациенты", "s-a1", "p-pb", "p-pd"}},
        {"searching opens everything", {patients, "смирнов", {}, {}, std::nullopt, ComparisonSide::primary},
         {"p-pc", "d-c1", "t-sc2", "r-c2", "r-c3"}},
        {"a search of blanks is no search", {patients, "   ", {}, {}, std::nullopt, ComparisonSide::primary},
         {"s-a1", "p-pb", "p-pc", "p-pd"}},
        {"every listed patient is the other one", {patients, "петрова", {}, {}, "b2", ComparisonSide::primary},
         {"#Этот пациент", "p-pb", "r-b1", "r-b2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(pickerRows(c.input)), c.expected) << c.name;
}

TEST(ComparisonPickerRows, TextsAndTheOtherSidesSeries)
{
    const auto patients = library();
    const auto rows = pickerRows({patients, "", {"pb", "pc", "pd"}, {"sc2"}, "b2", ComparisonSide::primary});
    // An id that is not found is reported and answered with an empty row, so the remaining checks
    // still run and the end iterator is never read.
    const auto row = [&](const std::string& id) {
        const auto found = std::ranges::find(rows, id, &PickerRow::id);
        EXPECT_NE(found, rows.end()) << id;
        return found == rows.end() ? PickerRow{} : *found;
    };
    EXPECT_EQ(row("s-a1").caption, "КЛКТ · 400 срезов"); // no date: the series line alone
    // Series numbers are padded to three digits: 7 becomes 007, while 1234 is kept whole.
    EXPECT_EQ(row("r-b1").number, "007");
    EXPECT_EQ(row("r-b1").title, "Без описания");
    EXPECT_EQ(row("r-b1").caption, "120 срезов");
    EXPECT_EQ(row("r-b2").number, "1234");
    EXPECT_TRUE(row("r-b2").openElsewhere);
    EXPECT_FALSE(row("r-b1").openElsewhere); // the other series of that study stays selectable
    // A patient with one study is captioned by its series count, and one with several studies, or
    // with none, by the study count.
    EXPECT_EQ(row("p-pb").caption, "2 серии");
    EXPECT_EQ(row("p-pc").caption, "2 КТ");
    EXPECT_EQ(row("p-pd").caption, "0 КТ");
    EXPECT_EQ(row("t-sc2").caption, " · 2 серии");
    EXPECT_EQ(row("d-c1").title, "01.01.2024");
    // The mark names the opposite side: in the picker of the first, left side the series is open
    // on the right.
    EXPECT_EQ(openElsewhereMark(ComparisonSide::primary), "Открыто справа");
    EXPECT_EQ(openElsewhereMark(ComparisonSide::secondary), "Открыто слева");
}

// A library, a workspace and stores that write into this test's folder. Both sides share one ruler
// store, because its records are kept by series and not by side.
struct ComparisonScreenTest : ::testing::Test {
    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    comparison::SuperimpositionStore superimpositions{dir.path() / "sup", notices};
    // The rulers of each test stay in its own folder: a repeated or shuffled run must not
    // open the series with the rulers an earlier test left.
    comparison::ComparisonMeasurementsStore rulers{dir.path() / "rulers", notices};
    library::LibraryStore store{library::LibraryStore::Services{}};
    ComparisonWorkspace workspace;
    QUndoStack undo;

    void SetUp() override
    {
        store.setPatients(library());
        workspace.setUndoStack(&undo);
        workspace.superimposition().setStore(&superimpositions);
        workspace.primaryMPR().setMeasurementStore(&rulers);
        workspace.secondaryMPR().setMeasurementStore(&rulers);
    }
};

TEST_F(ComparisonScreenTest, PickerWidgetOpensTheOtherPatientAndRefusesWhileLoading)
{
    // The other side shows c1, so its patient pc heads the list and is already opened.
    ComparisonLibraryPicker picker(store, ComparisonSide::secondary, false, "c1");
    std::vector<std::string> chosen;
    int closes = 0;
    picker.onSelect = [&](const std::string& id, ComparisonSide) { chosen.push_back(id); };
    picker.onClose = [&] { ++closes; };
    // The other patient's entry stands open on arrival.
    EXPECT_EQ(ids(picker.rows()), (std::vector<std::string>{"#Этот пациент", "p-pc", "d-c1", "t-sc2",
                                                            "#Другие пациенты", "s-a1", "p-pb", "p-pd"}));
    // Opening a row moves those below it, so the index is looked up afresh before each activation.
    // Once sc2 is opened, s-a1 goes from index 5 to index 7.
    const auto index = [&](const std::string& id) {
        return static_cast<std::size_t>(std::ranges::find(picker.rows(), id, &PickerRow::id) - picker.rows().begin());
    };
    picker.activateRow(index("d-c1")); // open on the other side: refused
    picker.activateRow(index("s-a1"));
    EXPECT_EQ(chosen, (std::vector<std::string>{"a1"}));
    picker.activateRow(index("t-sc2"));
    EXPECT_NE(std::ranges::find(picker.rows(), std::string("r-c3"), &PickerRow::id), picker.rows().end());

    // While loading, a series row selects nothing and a patient row does not open, so the list
    // stays as it was.
    picker.setLoading(true);
    picker.activateRow(index("s-a1"));
    picker.activateRow(index("p-pb"));
    EXPECT_EQ(chosen.size(), 1u);
    EXPECT_EQ(std::ranges::find(picker.rows(), std::string("r-b1"), &PickerRow::id), picker.rows().end());
    // The picker has not asked to be closed in any of these steps, not even after a choice:
    // closing it is left to its owner.
    EXPECT_EQ(closes, 0);
}

TEST_F(ComparisonScreenTest, SlotTitlesAndSuperimpositionStatus)
{
    EXPECT_EQ(comparisonSlotTexts(store, ComparisonSide::primary, std::nullopt),
              (ComparisonSlotTexts{"Первое исследование", "Выберите КТ или исследование из библиотеки", "cube.transparent"}));
    EXPECT_EQ(comparisonSlotTexts(store, ComparisonSide::secondary, std::nullopt),
              (ComparisonSlotTexts{"Второе исследование", "Выберите исследование для сравнения", "square.on.square"}));
    EXPECT_EQ(comparisonSlotTexts(store, ComparisonSide::secondary, "b1").subtitle, "Исследование выбрано из библиотеки");
    EXPECT_EQ(comparisonStudyTitle(store, "b1"), "Петрова А. · 20250131");
    // Without a study date the title is the name alone, with no separator left behind.
    EXPECT_EQ(comparisonStudyTitle(store, "a1"), "ИВАНОВ И.");
    // An empty side is written as a dash, so the key has the same shape with or without studies.
    EXPECT_EQ(comparisonPairKey(std::nullopt, std::nullopt), "-|-");

    struct Case {
        core::Vec3 translation;
        core::Vec3 rotation;
        bool confirmed;
        ui::QuorStatus status;
        std::string text;
    };
    // Confirmation outranks the position: the first case is confirmed with a zero transform and
    // counts as done. Unconfirmed, a turn of 0.0000005 degrees still counts as no superimposition,
    // while a shift of 0.00001 mm already counts as one that needs confirming.
    const std::vector<Case> cases = {
        {{}, {}, true, ui::QuorStatus::good, "Совмещение подтверждено"},
        {{}, {0.0000005, 0, 0}, false, ui::QuorStatus::unknown, "Совмещение не выполнено"},
        {{0, 0.00001, 0}, {}, false, ui::QuorStatus::warn, "Совмещение не подтверждено"},
        {{1, 0, 0}, {}, true, ui::QuorStatus::good, "Совмещение подтверждено"},
    };
    SuperimpositionState& sup = workspace.superimposition();
    for (const Case& c : cases) {
        // Both values are set in each round, so nothing carries over from the case before.
        sup.setTransform({c.translation, c.rotation});
        sup.setConfirmed(c.confirmed);
        const auto [status, text] = superimpositionStatus(sup);
        EXPECT_EQ(status, c.status) << c.text;
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(ComparisonScreenTest, SideRequestsRefuseTheOtherSidesStudyAndRecordFailures)
{
    store.setSelectedSeriesID("a1");
    ComparisonView view(store, workspace);
    EXPECT_EQ(workspace.primarySeriesID(), "a1"); // the first side follows the current tab

    // The picker is opened first so that the refusal can be seen to close it.
    view.showLibraryPicker(ComparisonSide::secondary);
    view.loadSideFromLibrary("a1", ComparisonSide::secondary);
    ASSERT_TRUE(workspace.requestFailures().contains(ComparisonSide::secondary));
    // The failure keeps the request that caused it, which is what a retry would send again.
    EXPECT_EQ(workspace.requestFailures().at(ComparisonSide::secondary),
              (ComparisonRequestFailure{"Это исследование уже открыто слева.", ComparisonRetryRequest::library("a1")}));
    EXPECT_FALSE(view.pickerSide());
    EXPECT_FALSE(workspace.loadingSide());

    // A series the library holds without files and without a library folder cannot be resolved.
    view.retrySideRequest(ComparisonRetryRequest::library("b1"), ComparisonSide::secondary);
    // The failure arrives through the event loop, so the test waits for the loading mark to go
    // before it reads the message.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !workspace.loadingSide(); }, 2000));
    EXPECT_EQ(workspace.requestFailures().at(ComparisonSide::secondary).message,
              "Файлы исследования не найдены в библиотеке.");
    EXPECT_FALSE(workspace.secondarySeriesID());
    EXPECT_EQ(store.selectedSeriesID(), "a1"); // resolving never touches the tabs

    // While a request runs every other request of either side is ignored.
    workspace.setLoadingSide(ComparisonSide::primary);
    view.loadSideFromLibrary("c1", ComparisonSide::secondary);
    view.showLibraryPicker(ComparisonSide::secondary);
    // The retry still names b1: the ignored request for c1 has not replaced the earlier failure.
    EXPECT_EQ(workspace.requestFailures().at(ComparisonSide::secondary).retry, ComparisonRetryRequest::library("b1"));
    EXPECT_FALSE(view.pickerSide());
    // Set by hand above, so it has to be cleared by hand: no real request will end it.
    workspace.setLoadingSide(std::nullopt);

    view.dismissSideFailure(ComparisonSide::secondary);
    EXPECT_TRUE(workspace.requestFailures().empty());
}

TEST_F(ComparisonScreenTest, SeriesThatLeaveTheLibraryLeaveTheSides)
{
    store.setSelectedSeriesID("a1");
    ComparisonView view(store, workspace);
    workspace.setSecondarySeriesID("c1");
    // The failure belongs to a side whose series is about to go, and it must go with it.
    workspace.setRequestFailure(ComparisonSide::secondary, ComparisonRequestFailure{"x", {}});
    auto patients = library();
    patients.erase(patients.begin() + 2); // pc goes, with c1
    store.setPatients(patients);
    EXPECT_FALSE(workspace.secondarySeriesID());
    EXPECT_TRUE(workspace.requestFailures().empty());

    // The first study gone: the current tab's series when the library still has it, else none.
    workspace.setPrimarySeries("b1");
    patients.erase(patients.begin() + 1);
    store.setPatients(patients);
    EXPECT_EQ(workspace.primarySeriesID(), "a1");
    store.setPatients({});
    EXPECT_FALSE(workspace.primarySeriesID());
}

TEST_F(ComparisonScreenTest, ShowingAPairRestoresOrClearsWithoutWritingAndKeepsUserChanges)
{
    // A stored pair and an unreadable one.
    SuperimpositionState& sup = workspace.superimposition();
    // The record is written under its pair before any view exists, so what appears later can come
    // only from the file.
    sup.setTransform({{1, 2, 3}, {0, 0, 5}});
    sup.saveNow("a1", "b1");
    const auto storedFile = *superimpositions.fileURL("a1", "b1");
    // The write time is taken before the pair is shown. It must be the same at the end, since
    // showing a pair may read its record but not write it.
    const auto written = std::filesystem::last_write_time(storedFile);
    const auto brokenFile = *superimpositions.fileURL("a1", "c1");
    { std::ofstream(brokenFile) << "{not json"; }

    store.setSelectedSeriesID("a1");
    ComparisonView view(store, workspace);
    workspace.setSecondarySeriesID("b1");
    EXPECT_EQ(sup.transform().translationMM, (core::Vec3{1, 2, 3}));
    workspace.setSecondarySeriesID("c1");
    // The shift of the previous pair must not stay when the new pair's record cannot be read.
    EXPECT_EQ(sup.transform().translationMM, core::Vec3{});
    QTest::qWait(800); // past the debounce
    EXPECT_EQ(std::filesystem::last_write_time(storedFile), written);
    // The unreadable file was set aside and nothing written in its place.
    EXPECT_FALSE(std::filesystem::exists(brokenFile));

    // A user change of the new pair is saved for it; switching away writes the pending save
    // and drops the pair's undo steps.
    const auto before = sup.makeSnapshot();
    sup.setTranslationMM({4, 0, 0});
    sup.registerSnapshotUndo(before, QStringLiteral("Сдвиг"));
    EXPECT_TRUE(undo.canUndo());
    // The pending save must go to the pair being left, a1 with c1, and not to the one arriving.
    // Undo steps hold positions of the old pair, so they are dropped before they could be applied
    // to this one.
    workspace.setSecondarySeriesID("b1");
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(superimpositions.load("a1", "c1"));
    EXPECT_EQ(superimpositions.load("a1", "c1")->translationMM, (std::vector<double>{4, 0, 0}));
    EXPECT_EQ(sup.transform().translationMM, (core::Vec3{1, 2, 3}));
}

/// Both sides loaded from stand-in volumes (the columns never ask the library again).
struct LoadedComparisonTest : ComparisonScreenTest {
    // Declared before the view, so the view is destroyed first.
    test::StandInSource volumes;
    std::unique_ptr<ComparisonView> view;

    void SetUp() override
    {
        // The base sets the stores and the undo stack, which have to be in place before the
        // studies are loaded.
        ComparisonScreenTest::SetUp();
        volumes.volumes = {{"a1", test::cubeVolume(40, 1)}, {"b1", test::cubeVolume(30, 1.2)}};
        // Both sides are loaded before their ids are set and the view is built, so the view finds
        // the volumes already there. The cubes measure 40 mm and 30 x 1.2 = 36 mm.
        workspace.primaryMPR().loadSeries("a1", volumes.source(), false);
        workspace.secondaryMPR().loadSeries("b1", volumes.source(), false);
        store.setSelectedSeriesID("a1");
        workspace.setSecondarySeriesID("b1");
        view = std::make_unique<ComparisonView>(store, workspace);
        view->resize(1600, 1000);
        // Applies the refresh at once instead of waiting for the event loop. The tests do the same
        // after a change before they look at widgets.
        view->refreshNow();
    }
    // Builds the list anew on each call, so it reflects the current state. A missing key gives an
    // item with an empty key, which is how the tests check that a button is absent.
    ComparisonToolbarItem item(const std::string& key)
    {
        const auto items = comparisonToolbarItems(*view, false);
        const auto found = std::ranges::find(items, key, &ComparisonToolbarItem::key);
        return found == items.end() ? ComparisonToolbarItem{} : *found;
    }
};

TEST_F(ComparisonScreenTest, ToolbarWithoutStudiesOffersOnlyTheTools)
{
    ComparisonView view(store, workspace);
    for (const ComparisonToolbarItem& item : comparisonToolbarItems(view, false)) {
        // Entries without a symbol are not buttons here and are passed over.
        if (!item.symbol.empty()) {
            EXPECT_EQ(item.enabled, item.key == "pan" || item.key == "ruler") << item.key;
        }
    }
    workspace.setTool(ComparisonTool::ruler);
    // The second argument stands for the held Shift key: it changes which button looks active, not
    // the tool that is set.
    const auto held = comparisonToolbarItems(view, true);
    EXPECT_TRUE(held[0].active);  // Shift shows navigation...
    EXPECT_FALSE(held[1].active); // ...while the tool stays the ruler
    EXPECT_EQ(workspace.tool(), ComparisonTool::ruler);
    EXPECT_EQ(linkButtonTooltip(false, true), "Связать навигацию: второй снимок встанет в то же место");
    // A window is given as level and then width, while the header prints the width first.
    EXPECT_EQ(windowHeaderText({400, 1500}), "W 1500 · L 400");
    // A half is rounded away from zero: -40.5 becomes -41.
    EXPECT_EQ(windowValueText(-40.5), "-41");
}

TEST_F(LoadedComparisonTest, ToolbarFollowsTheSidesAndTheSuperimposition)
{
    EXPECT_TRUE(item("swap").enabled);
    EXPECT_FALSE(item("clearLeft").enabled);
    EXPECT_EQ(item("volume").key, ""); // the superimposition group is absent while it is off
    // The second argument is true while the superimposition is blank. The shift set next makes the
    // tooltip speak of navigation linked by the superimposition.
    EXPECT_EQ(item("link").tooltip, linkButtonTooltip(true, true));
    workspace.superimposition().setTranslationMM({0.5, 0, 0});
    EXPECT_EQ(item("link").tooltip,
              "Навигация связана по совмещению: оба снимка показывают одно место. Нажмите, чтобы отвязать");

    view->toolbar()->press("superimpose");
    view->refreshNow();
    // The superimposed layout has one grid in place of the two columns, so the first side's column
    // no longer exists.
    EXPECT_TRUE(view->isSuperimposedLayout());
    ASSERT_NE(view->superimposedGrid(), nullptr);
    EXPECT_EQ(view->column(ComparisonSide::primary), nullptr);
    EXPECT_EQ(item("settings").key, "settings");
    view->toolbar()->press("volume");
    view->refreshNow();
    EXPECT_TRUE(workspace.superimposition().shows3D());
    EXPECT_TRUE(view->toolbar()->button("volume")->active());
    // A second press switches 3-D off again.
    view->toolbar()->press("volume");
    EXPECT_EQ(view->bottomTexts().back(), "Совмещение не подтверждено");

    // Rulers: clearing asks first; "Отмена" keeps them, confirming removes them, undo brings them back.
    workspace.primaryMPR().addMeasurementPoint(DentalPlane::axial, 0.4, 0.5, {200, 200});
    workspace.primaryMPR().addMeasurementPoint(DentalPlane::axial, 0.6, 0.5, {200, 200});
    // Pressing the button only asks the question; the rulers stay until the answer is true.
    view->toolbar()->press("clearLeft");
    EXPECT_EQ(view->pendingMeasurementClear(), ComparisonSide::primary);
    view->answerMeasurementClear(false);
    EXPECT_EQ(workspace.primaryMPR().measurements().size(), 1u);
    view->requestMeasurementClear(ComparisonSide::primary);
    view->answerMeasurementClear(true);
    EXPECT_TRUE(workspace.primaryMPR().measurements().empty());
    undo.undo();
    EXPECT_EQ(workspace.primaryMPR().measurements().size(), 1u);
}

TEST_F(LoadedComparisonTest, ToolbarHandsOverTextsOnlyWhenTheyChange)
{
    ui::QuorIconButton* link = view->toolbar()->button("link");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->help().toStdString(), linkButtonTooltip(true, true));
    EXPECT_EQ(link->accessibleName(), link->help());
    // The screen refreshes on every scroll step: a refresh that changes no text leaves the
    // buttons' texts alone.
    link->setAccessibleName(QStringLiteral("marker"));
    view->toolbar()->refresh();
    EXPECT_EQ(link->accessibleName(), QStringLiteral("marker"));
    // A changed text reaches its button.
    workspace.superimposition().setTranslationMM({0.5, 0, 0});
    view->toolbar()->refresh();
    EXPECT_EQ(link->help().toStdString(), linkButtonTooltip(true, false));
    EXPECT_EQ(link->accessibleName(), link->help());
}

TEST(ComparisonStacking, FloatingWidgetsAreRaisedOnlyWhenOutOfOrder)
{
    QWidget parent;
    auto* body = new QWidget(&parent);
    auto* bar = new QWidget(&parent);
    auto* notices = new QWidget(&parent);
    auto* later = new QWidget(&parent); // made after the floating ones, as the screen's columns are
    /// Counts stacking changes (each raise that moves a widget repaints it whole).
    struct Restacks final : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::ZOrderChange ? 1 : 0;
            return false;
        }
    } restacks;
    for (QWidget* widget : {body, bar, notices, later})
        widget->installEventFilter(&restacks);
    // Qt keeps child widgets in stacking order, the topmost last, and raise() moves a widget to
    // the end of that list. The list of children therefore shows the order directly.
    const auto stacked = [&parent] {
        std::vector<QObject*> order;
        for (QObject* child : parent.children())
            order.push_back(child);
        return order;
    };
    // The null entry stands for a floating widget that does not exist at the moment and is passed
    // over. The body and the later widget keep their own order underneath.
    raiseInOrder({bar, nullptr, notices});
    EXPECT_EQ(stacked(), (std::vector<QObject*>{body, later, bar, notices}));
    EXPECT_GT(restacks.count, 0);
    restacks.count = 0;
    raiseInOrder({bar, nullptr, notices});
    raiseInOrder({bar, notices});
    EXPECT_EQ(restacks.count, 0) << "already on top in this order";
    // A single widget that is already topmost must not be raised either.
    raiseInOrder({notices});
    EXPECT_EQ(restacks.count, 0);
    later->raise();
    // Cleared after the raise above, which is counted too, so that what follows counts
    // raiseInOrder alone.
    restacks.count = 0;
    raiseInOrder({bar, notices});
    EXPECT_EQ(stacked(), (std::vector<QObject*>{body, later, bar, notices}));
    EXPECT_GT(restacks.count, 0);
}

TEST_F(LoadedComparisonTest, OverlaysBuiltWhileShownTakeTheirFullSize)
{
    // Items and notices made while the screen shows must count at once in the bars' sizes.
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // The press adds buttons to a bar that is already on screen, so the bar has to grow at once
    // for them to lie inside it.
    view->toolbar()->press("superimpose");
    view->refreshNow();
    ui::QuorIconButton* settings = view->toolbar()->button("settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    const QWidget* bar = view->toolbar()->parentWidget();
    EXPECT_GE(bar->width(), view->toolbar()->sizeHint().width());
    EXPECT_TRUE(bar->geometry().contains(settings->mapTo(view.get(), settings->rect().center())));
    // The panes take no input under the bar and the gap above it.
    EXPECT_EQ(view->toolbarFrame(), QRectF(bar->x(), 0, bar->width(), bar->y() + bar->height()));
    ComparisonMPRGrid* grid = view->superimposedGrid();
    ASSERT_NE(grid, nullptr);
    // The grid gets the same frame in the screen's coordinates, and this is what keeps its panes
    // from taking input there.
    EXPECT_EQ(grid->paneInputs(DentalPlane::axial, QSizeF(grid->pane(DentalPlane::axial)->size())).toolbarFramesInRoot,
              (std::vector<QRectF>{view->toolbarFrame()}));
    const auto notes = view->findChildren<ui::QuorStatusNote*>();
    ASSERT_FALSE(notes.isEmpty());
    for (const ui::QuorStatusNote* note : notes)
        EXPECT_TRUE(note->isVisible());
}

TEST_F(LoadedComparisonTest, SwappingStoresTheInverseEvenWhenBlankAndFollowsTheTab)
{
    // A stale record of the swapped pair must not come back after swapping a blank one.
    SuperimpositionState& sup = workspace.superimposition();
    // Leaves a record for b1 over a1 with a shift of 5 mm and then blanks the pair on show. The
    // shown pair has been edited and reset in this session, so its blank position has to win over
    // the old record when the sides are swapped.
    sup.setTransform({{5, 0, 0}, {}});
    sup.saveNow("b1", "a1");
    sup.reset();
    view->swapComparisonSides();
    EXPECT_EQ(workspace.primarySeriesID(), "b1");
    // The tab follows the first side, which would otherwise be set back to the study of the old
    // tab.
    EXPECT_EQ(store.selectedSeriesID(), "b1");
    view->refreshNow();
    EXPECT_EQ(sup.transform().translationMM, core::Vec3{});

    // A done superimposition is stored inverted for the swapped roles.
    sup.setTransform({{0, 3, 0}, {}});
    // Writes the waiting save under the order b1, a1 before the swap changes the pair.
    sup.flushPendingSave();
    view->swapComparisonSides();
    view->refreshNow();
    EXPECT_EQ(workspace.primarySeriesID(), "a1");
    // Without a rotation the inverse is the same shift negated: 3 mm along y becomes -3.
    EXPECT_NEAR(sup.transform().translationMM.y, -3, 1e-9);
}

TEST_F(LoadedComparisonTest, SwappingAPairNeverStoredKeepsTheAlignmentOfTheOtherOrder)
{
    // The user aligns and confirms the two studies one way round, then closes the mode.
    SuperimpositionState& sup = workspace.superimposition();
    // A shift together with a turn, so that an inverse returned by mistake would differ from the
    // original in both.
    sup.setTransform({{0, 3, 0}, {0, 4, 0}});
    sup.setConfirmed(true);
    sup.flushPendingSave();
    const auto aligned = superimpositions.load("a1", "b1");
    ASSERT_TRUE(aligned);
    // The first view is closed before a second workspace is opened on the same library, stores and
    // undo stack.
    view.reset();

    // Later the same studies are opened the other way round, where nothing is stored, and swapped.
    ComparisonWorkspace reversed;
    reversed.setUndoStack(&undo);
    reversed.superimposition().setStore(&superimpositions);
    reversed.primaryMPR().setMeasurementStore(&rulers);
    reversed.secondaryMPR().setMeasurementStore(&rulers);
    reversed.primaryMPR().loadSeries("b1", volumes.source(), false);
    reversed.secondaryMPR().loadSeries("a1", volumes.source(), false);
    store.setSelectedSeriesID("b1");
    reversed.setSecondarySeriesID("a1");
    ComparisonView reversedView(store, reversed);
    reversedView.refreshNow();
    ASSERT_EQ(reversed.primarySeriesID(), "b1");
    // A record exists for a1 over b1 only. The reverse order is shown blank and is not filled in
    // from its inverse.
    EXPECT_TRUE(reversed.superimposition().isEmpty());
    reversedView.swapComparisonSides();
    reversedView.refreshNow();
    EXPECT_EQ(reversed.primarySeriesID(), "a1");
    // The swap arrives at the order that has a record. That record is shown with its confirmation
    // and is not replaced by the inverse of the blank pair.
    EXPECT_TRUE(reversed.superimposition().isConfirmed());
    EXPECT_NEAR(reversed.superimposition().transform().translationMM.y, 3, 1e-9);
    EXPECT_NEAR(reversed.superimposition().transform().rotationDeg.y, 4, 1e-9);

    // The next run reads the confirmed alignment from disk, as it was written.
    planning::PersistenceNotices laterNotices;
    // A second store on the same folder has loaded nothing yet, so what it returns comes from the
    // files and not from the first store's memory.
    comparison::SuperimpositionStore later{dir.path() / "sup", laterNotices};
    const auto stored = later.load("a1", "b1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->translationMM, aligned->translationMM);
    EXPECT_EQ(stored->rotationDeg, aligned->rotationDeg);
    EXPECT_TRUE(stored->isConfirmed);
    EXPECT_FALSE(later.load("b1", "a1")) << "showing and swapping a blank pair writes nothing for it";
}

/// The picture as grids made for export draw themselves off screen as widgets: what the
/// export, which draws without them, must give pixel for pixel.
QImage exportGridsDrawnAsWidgets(const ComparisonView& view, bool superimposed)
{
    ComparisonWorkspace& ws = view.workspace();
    // The settings must match those of the export: the same titles and filter, no window control,
    // and drawing for export. A difference here would show up as differing pixels.
    const auto options = [&view](std::string title) {
        ComparisonGridOptions o;
        o.title = [title] { return title; };
        o.windowLevelEnabled = [] { return false; };
        o.filterMode = view.filterMode();
        o.filterStrength = view.filterStrength();
        o.forExport = true;
        return o;
    };
    const std::string left = comparisonStudyTitle(view.store(), *ws.primarySeriesID());
    const std::string right = comparisonStudyTitle(view.store(), *ws.secondarySeriesID());
    QWidget composite;
    // The widget can be shown, so its children are laid out and become visible, but no window
    // appears on the screen.
    composite.setAttribute(Qt::WA_DontShowOnScreen);
    composite.setGeometry(0, 0, 1600, 1000);
    std::vector<ComparisonMPRGrid*> grids;
    if (superimposed) {
        ComparisonGridOptions o = options(superimposedExportTitle(left, right));
        ComparisonOverlayInput overlay;
        overlay.side = &ws.secondaryMPR();
        overlay.superimposition = &ws.superimposition();
        // In one grid the second study's density map goes in with the overlay. Side by side it is
        // given to the second grid itself, and the first grid has none.
        overlay.densityMap = ws.secondaryDensityMap();
        o.overlay = std::move(overlay);
        grids.push_back(new ComparisonMPRGrid(ws, ws.primaryMPR(), std::move(o), &composite));
        grids.back()->setGeometry(0, 0, 1600, 1000);
    } else {
        grids.push_back(new ComparisonMPRGrid(ws, ws.primaryMPR(), options(left), &composite));
        // Two grids of 799 pixels with 2 between them fill the 1600: the first ends at column 798
        // and the second begins at 801.
        grids.back()->setGeometry(0, 0, 799, 1000);
        ComparisonGridOptions o = options(right);
        o.densityMap = [&ws] { return ws.secondaryDensityMap(); };
        grids.push_back(new ComparisonMPRGrid(ws, ws.secondaryMPR(), std::move(o), &composite));
        grids.back()->setGeometry(801, 0, 799, 1000);
    }
    composite.show();
    // The grids are refreshed after they have their sizes and are shown, and before anything is
    // drawn from them.
    for (ComparisonMPRGrid* grid : grids)
        grid->refresh();
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    // Only the children are drawn, without the parent's background, so the gap keeps the black the
    // image was filled with.
    composite.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST_F(LoadedComparisonTest, ThePictureIsWhatTheExportGridsDrawAsWidgets)
{
    // Rulers, a moved crosshair and an enlarged sagittal pane on the first side.
    workspace.setTool(ComparisonTool::ruler);
    ComparisonMPRState& left = workspace.primaryMPR();
    // The two points lie on one axial slice. Stepping three slices on then moves the crosshair
    // away from the ruler's slice, so the panes no longer show the plain starting view.
    left.addMeasurementPoint(DentalPlane::axial, 0.3, 0.4, {395, 330});
    left.addMeasurementPoint(DentalPlane::axial, 0.7, 0.6, {395, 330});
    left.stepSlice(DentalPlane::axial, 3);
    left.setLargePlane(DentalPlane::sagittal);
    view->refreshNow();
    const auto sideBySide = renderComparisonPicture(*view);
    ASSERT_TRUE(sideBySide);
    // Images compare equal only when size and pixels agree, so one shifted line of text is enough
    // to fail here.
    EXPECT_TRUE(*sideBySide == exportGridsDrawnAsWidgets(*view, false));

    // Superimposed, with a pair of points and a waiting one: the pair markers and the title.
    SuperimpositionState& sup = workspace.superimposition();
    sup.setEnabled(true);
    sup.setPlacingPoints(true);
    const core::Vec3 centre{20, 20, 20};
    // The first point waits until completePair joins it with the second, so the order matters. The
    // point set afterwards belongs to no pair and is drawn as the waiting one.
    sup.setPendingBaseMM(centre);
    sup.completePair(*left.volume(), *workspace.secondaryMPR().volume(), centre);
    sup.setPendingBaseMM(centre + core::Vec3{2, 0, 0});
    view->refreshNow();
    const auto superimposed = renderComparisonPicture(*view);
    ASSERT_TRUE(superimposed);
    const QImage expected = exportGridsDrawnAsWidgets(*view, true);
    EXPECT_TRUE(*superimposed == expected);
    // Guards the comparison above: two pictures that ignored the superimposition could also equal
    // each other.
    EXPECT_NE(*superimposed, *sideBySide);
}

TEST_F(LoadedComparisonTest, ThePictureIsOneOrTwoGridsAtItsFixedSize)
{
    // The time is split by dashes, since a colon is not allowed in file names on Windows.
    EXPECT_EQ(comparisonExportName(std::chrono::sys_days{std::chrono::year{2025} / 1 / 31} + std::chrono::hours{9} +
                                   std::chrono::minutes{5} + std::chrono::seconds{7}),
              "Сравнение_2025-01-31T09-05-07Z");
    EXPECT_EQ(superimposedExportTitle("A", "B"), "A  +  B (янтарный)");

    const auto sideBySide = renderComparisonPicture(*view);
    ASSERT_TRUE(sideBySide);
    EXPECT_EQ(sideBySide->size(), QSize(1600, 1000));
    // The gap between the two grids is black; both halves show their slices.
    EXPECT_EQ(qGray(sideBySide->pixel(800, 700)), 0);
    EXPECT_GT(qGray(sideBySide->pixel(400, 700)), 0);
    EXPECT_GT(qGray(sideBySide->pixel(1200, 700)), 0);

    workspace.superimposition().setEnabled(true);
    const auto superimposed = renderComparisonPicture(*view);
    ASSERT_TRUE(superimposed);
    EXPECT_GT(qGray(superimposed->pixel(800, 700)), 0); // one grid across the middle
    // Drawn on the CPU here (no GPU textures): the second study is blended in, amber over gray.
    const QRgb blended = superimposed->pixel(800, 700);
    // In a gray pixel red and blue are equal, so a clear lead of red can come only from the amber
    // overlay.
    EXPECT_GT(qRed(blended), qBlue(blended) + 20);

    workspace.setSecondarySeriesID(std::nullopt);
    // With one study there is nothing to compare, so there is no picture, and the caller has to
    // expect an empty result.
    EXPECT_FALSE(renderComparisonPicture(*view));
}

TEST(SuperimpositionPanelTexts, ValuesAndRangesKeepAValueSetElsewhereReachable)
{
    EXPECT_EQ(manualSliderText(75, false), "+75.0 мм");
    EXPECT_EQ(manualSliderText(0, false), "+0.0 мм");
    EXPECT_EQ(manualSliderText(-40, true), "-40.0°");
    // The usual range is -60 to 60, and only the end that the value passes is moved. With the
    // value outside the range the slider could not show it, and touching it would pull the value
    // back.
    EXPECT_EQ(manualSliderRange(75, 60), (std::pair<double, double>{-60, 75}));
    EXPECT_EQ(manualSliderRange(-40, 30), (std::pair<double, double>{-40, 30}));
}

TEST_F(LoadedComparisonTest, PanelDragsResetAndConfirmationAreUndoSteps)
{
    SuperimpositionState& sup = workspace.superimposition();
    sup.setEnabled(true);
    view->setShowSuperimpositionControls(true);
    view->refreshNow();
    SuperimpositionPanel* panel = view->superimpositionPanel();
    ASSERT_NE(panel, nullptr);

    // Confirm, then a drag: the drag un-confirms and is one undo step restoring both.
    panel->toggleConfirmation();
    EXPECT_TRUE(sup.isConfirmed());
    EXPECT_EQ(undo.undoText(), QStringLiteral("Подтверждение совмещения"));
    // The values set between begin and end belong to one edit: five changes give one undo step,
    // which returns to the state before the first.
    panel->beginSliderEdit();
    for (double x = 1; x <= 5; x += 1)
        panel->setManualValue(0, x);
    panel->endSliderEdit();
    EXPECT_FALSE(sup.isConfirmed());
    EXPECT_EQ(undo.undoText(), QStringLiteral("Правка совмещения"));
    // The end of the edit writes at once: the record is read back here without waiting for the
    // delayed save.
    ASSERT_TRUE(superimpositions.load("a1", "b1"));
    EXPECT_EQ(superimpositions.load("a1", "b1")->translationMM, (std::vector<double>{5, 0, 0}));
    undo.undo();
    EXPECT_TRUE(sup.isConfirmed());
    EXPECT_EQ(sup.transform().translationMM, core::Vec3{});

    // A rotation keeps the first study's crosshair point where it was in the second study.
    const VolumePtr base = workspace.primaryMPR().volume();
    const VolumePtr other = workspace.secondaryMPR().volume();
    // The point is moved off the centre on purpose. Rotations turn about the volume centre, which
    // would stay in place by itself and prove nothing.
    const core::Vec3 crosshair = workspace.primaryMPR().crosshairMM() + core::Vec3{3, -2, 1};
    workspace.primaryMPR().setCrosshair(*base, crosshair);
    const core::Vec3 before = sup.transform().matrix(*base, *other)->transformPoint(crosshair);
    // Index 0 above is the shift along x, and index 5 is the turn about z. The shift has to change
    // along with the angle for the point to stay in place.
    panel->setManualValue(5, 12);
    EXPECT_EQ(sup.transform().rotationDeg.z, 12);
    EXPECT_LT((sup.transform().matrix(*base, *other)->transformPoint(crosshair) - before).length(), 1e-9);

    // Reset clears the confirmation of an identity transform as one step.
    sup.setTransform({});
    sup.setConfirmed(true);
    panel->resetSuperimposition();
    EXPECT_FALSE(sup.isConfirmed());
    EXPECT_EQ(undo.undoText(), QStringLiteral("Сброс совмещения"));
    undo.undo();
    EXPECT_TRUE(sup.isConfirmed());
}

TEST(SuperimpositionSectionTexts, SimilarityFitAndDistanceGrades)
{
    using ui::QuorStatus;
    // The bounds 0.9 and 0.75 belong to the better grade. The grade is taken from the exact score
    // and the text from the rounded one, so 0.75 and 0.7499 both read 75% but differ in grade.
    const struct {
        double score;
        QuorStatus status;
        std::string text;
    } similarities[] = {
        {0.9, QuorStatus::good, "Схожесть: 90% — высокая"},
        {0.75, QuorStatus::warn, "Схожесть: 75% — средняя"},
        {0.7499, QuorStatus::danger, "Схожесть: 75% — низкая"},
        {-0.2, QuorStatus::danger, "Схожесть: -20% — низкая"},
    };
    for (const auto& c : similarities)
        EXPECT_EQ(similarityLine(c.score), std::make_pair(c.status, c.text)) << c.score;
    EXPECT_EQ(initialSimilarityText(0.423), "до расчёта 42%");

    const std::string line = "Совмещение применено. Погрешность: 1.00 мм (макс. 1.50 мм), пар: 4";
    // The mean error sets the grade: up to 1 mm is good, up to 2 mm a warning, and beyond that a
    // danger. The largest error is only shown. The flag adds the remark on the scale and does not
    // change the grade.
    EXPECT_EQ(pointPairFitLine({1.0, 1.5, 4}, false), std::make_pair(QuorStatus::good, line));
    EXPECT_EQ(pointPairFitLine({2.0, 2.5, 4}, false).first, QuorStatus::warn);
    EXPECT_EQ(pointPairFitLine({2.01, 3, 4}, true).first, QuorStatus::danger);
    EXPECT_TRUE(pointPairFitLine({2.01, 3, 4}, true).second.ends_with(" — масштаб недостоверен"));
    // The distance of a single pair uses the same inclusive bounds of 1 and 2 mm.
    EXPECT_EQ(pairDistanceStatus(1.0), QuorStatus::good);
    EXPECT_EQ(pairDistanceStatus(2.0), QuorStatus::warn);
    EXPECT_EQ(pairDistanceStatus(2.0001), QuorStatus::danger);
    EXPECT_EQ(autoRegionRange(60), (std::pair<double, double>{20, 140}));
    // As with the manual sliders, the upper end follows a value beyond it, here 160 instead of
    // 140.
    EXPECT_EQ(autoRegionRange(160), (std::pair<double, double>{20, 160}));
}

struct SuperimposedComparisonTest : LoadedComparisonTest {
    SuperimpositionPanel* panel = nullptr;

    void SetUp() override
    {
        LoadedComparisonTest::SetUp();
        workspace.superimposition().setEnabled(true);
        view->setShowSuperimpositionControls(true);
        view->refreshNow();
        // The panel is built by the refresh, so it is looked up after it. A null here ends the
        // test before its body, which uses the pointer unchecked.
        panel = view->superimpositionPanel();
        ASSERT_NE(panel, nullptr);
    }
};

TEST_F(SuperimposedComparisonTest, AutomaticSectionRunsFailsCancelsAndShowsTheLastSimilarity)
{
    SuperimpositionState& sup = workspace.superimposition();
    AutoRegistrationSection* section = panel->autoSection();
    ASSERT_NE(section, nullptr);
    // The view is not shown in these tests, so isVisible() would be false for all its widgets.
    // isVisibleTo() tells whether the widget would be visible if the section were.
    EXPECT_FALSE(section->progressRow()->isVisibleTo(section));
    EXPECT_TRUE(section->startButton()->isVisibleTo(section));
    EXPECT_FALSE(section->scoreColumn()->isVisibleTo(section));

    // An earlier result stays on its card through a later failure.
    sup.setAutoScore(0.75);
    sup.setAutoInitialScore(0.5);
    sup.setTranslationMM({1, 0, 0});
    view->refreshNow();
    EXPECT_EQ(section->similarityLabel()->text(), QStringLiteral("Схожесть: 75% — средняя"));
    EXPECT_EQ(section->initialSimilarityLabel()->text(), QStringLiteral("до расчёта 50%"));
    EXPECT_EQ(section->similarityDot()->colour(), ui::statusColour(ui::QuorStatus::warn));

    // Uniform studies have nothing to correlate: the run fails and the position stays.
    const int steps = undo.count();
    // Start shows the progress row and hides the button, and the result comes later through the
    // event loop.
    section->start();
    view->refreshNow();
    EXPECT_TRUE(section->progressRow()->isVisibleTo(section));
    EXPECT_FALSE(section->startButton()->isVisibleTo(section));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sup.isAutoRegistering(); }, 20000));
    view->refreshNow();
    EXPECT_TRUE(section->failureNote()->isVisibleTo(section));
    EXPECT_EQ(sup.autoFailure(), std::string(kAutoNotEnoughOverlap));
    EXPECT_EQ(sup.transform().translationMM, (core::Vec3{1, 0, 0}));
    EXPECT_TRUE(section->scoreColumn()->isVisibleTo(section));
    // A run that fails has changed nothing, so it must not leave an undo step.
    EXPECT_EQ(undo.count(), steps);

    // "Отмена" puts the button back at once, clears nothing and the late outcome is dropped.
    section->start();
    EXPECT_FALSE(sup.autoFailure()); // a start clears the old failure
    // Cancelling takes effect in the state at once, without waiting for the calculation. Its
    // outcome may still arrive, and the wait below gives it time to do so.
    section->cancel();
    view->refreshNow();
    EXPECT_FALSE(section->progressRow()->isVisibleTo(section));
    EXPECT_TRUE(section->startButton()->isVisibleTo(section));
    QTest::qWait(300);
    view->refreshNow();
    EXPECT_FALSE(sup.autoFailure());
    EXPECT_EQ(sup.autoScore(), 0.75);

    // The region slider sets the size; its edit is no undo step but writes the superimposition.
    std::filesystem::remove(*superimpositions.fileURL("a1", "b1"));
    section->regionSlider()->adjust(true);
    EXPECT_EQ(sup.autoRegionSizeMM(), 66);
    EXPECT_EQ(undo.count(), steps);
    EXPECT_TRUE(superimpositions.load("a1", "b1"));
}

TEST_F(SuperimposedComparisonTest, PointPairsPlaceSolveRemoveAndClear)
{
    SuperimpositionState& sup = workspace.superimposition();
    PointPairSection* section = panel->pointPairSection();
    ASSERT_NE(section, nullptr);
    const VolumePtr base = workspace.primaryMPR().volume();
    const VolumePtr other = workspace.secondaryMPR().volume();

    // Placing: the prompt follows the pending point; turning placing off keeps it.
    section->togglePlacing();
    view->refreshNow();
    EXPECT_EQ(section->placementButton()->title(), QStringLiteral("Закончить расстановку"));
    EXPECT_TRUE(section->placingBlock()->isVisibleTo(section));
    EXPECT_EQ(section->prompt()->text(), QStringLiteral("Отметьте ориентир на ПЕРВОМ исследовании"));
    // A first point is waiting, and placing is switched off and on again. The prompt must then ask
    // for the second study, since the point is still there.
    sup.setPendingBaseMM(core::Vec3{5, 5, 5});
    section->togglePlacing();
    section->togglePlacing();
    view->refreshNow();
    EXPECT_EQ(section->prompt()->text(), QStringLiteral("Тот же ориентир на ВТОРОМ исследовании"));
    EXPECT_EQ(section->promptSquare()->colour(), QColor::fromRgbF(1.0f, 0.72f, 0.25f));
    EXPECT_TRUE(section->cancelPointButton()->isVisibleTo(section));
    section->cancelPendingPoint();
    EXPECT_FALSE(sup.pendingBaseMM());

    // Pairs of a known transform; the solve needs three.
    const comparison::SuperimpositionTransform truth{{2, -1, 3}, {0, 0, 5}};
    // The second points are computed from the known transform, so a correct solve has to return
    // that transform and leave no distance between the pairs.
    const core::Mat4 toOverlay = *truth.matrix(*base, *other);
    const core::Vec3 points[] = {{8, 8, 8}, {30, 10, 12}, {12, 30, 20}, {20, 20, 32}};
    std::vector<comparison::SuperimpositionPointPair> pairs;
    for (const core::Vec3& p : points)
        pairs.push_back({core::Uuid::random(), p, toOverlay.transformPoint(p)});
    sup.setPairs({pairs[0], pairs[1]});
    view->refreshNow();
    EXPECT_EQ(section->countLabel()->text(), QStringLiteral("Пар поставлено: 2"));
    EXPECT_FALSE(section->solveButton()->isEnabled());
    EXPECT_EQ(section->solveButton()->help(), QStringLiteral("Нужно не меньше трёх пар точек"));
    EXPECT_EQ(section->pairListHeader()->text(), QStringLiteral("Пары точек"));
    // Nothing has been solved or moved yet, so the distances are shown as dashes and not as
    // numbers that would look like errors.
    EXPECT_EQ(section->distanceTexts(), (std::vector<QString>{QStringLiteral("—"), QStringLiteral("—")}));

    // Three pairs on one line: the solve fails, the pairs stay, nothing to undo.
    const core::Vec3 line[] = {{8, 8, 8}, {16, 16, 16}, {24, 24, 24}};
    std::vector<comparison::SuperimpositionPointPair> collinear;
    for (const core::Vec3& p : line)
        collinear.push_back({core::Uuid::random(), p, toOverlay.transformPoint(p)});
    sup.setPairs(collinear);
    // An old fit is put in so that the failed solve can be seen to remove it.
    sup.setFit(comparison::SuperimpositionFit{0.5, 0.7, 3});
    view->refreshNow();
    EXPECT_TRUE(section->solveButton()->isEnabled());
    EXPECT_EQ(section->solveButton()->help(), QString());
    const int steps = undo.count();
    section->solve();
    view->refreshNow();
    EXPECT_TRUE(section->failureNote()->isVisibleTo(section));
    EXPECT_FALSE(sup.fit());
    EXPECT_EQ(sup.pairs().size(), 3u);
    EXPECT_EQ(undo.count(), steps);

    // Four good pairs: the transform is found, placing ends, the pair is written.
    sup.setPairs(pairs);
    // Placing and a view of one study are switched on so that the solve can be seen to end the
    // first and bring both studies back.
    sup.setPlacingPoints(true);
    sup.setDisplay(SuperimpositionState::Display::overlayOnly);
    section->solve();
    view->refreshNow();
    EXPECT_EQ(undo.undoText(), QStringLiteral("Совмещение по точкам"));
    EXPECT_FALSE(sup.solveFailure());
    EXPECT_FALSE(sup.isPlacingPoints());
    EXPECT_EQ(sup.display(), SuperimpositionState::Display::both);
    EXPECT_NEAR((sup.transform().translationMM - truth.translationMM).length(), 0, 1e-6);
    ASSERT_TRUE(superimpositions.load("a1", "b1"));
    EXPECT_EQ(superimpositions.load("a1", "b1")->pairs.size(), 4u);
    EXPECT_TRUE(section->fitNote()->isVisibleTo(section));
    EXPECT_EQ(section->pairListHeader()->text(), QStringLiteral("Расхождение пар при текущем совмещении"));
    EXPECT_EQ(section->distanceTexts().front(), QStringLiteral("0.00 мм"));

    // Removing from a solved four solves again with three; from a solved three leaves no fit.
    section->removePair(sup.pairs().back().id);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Удаление пары точек"));
    ASSERT_TRUE(sup.fit());
    EXPECT_EQ(sup.fit()->pairCount, 3);
    const auto solved = sup.transform();
    // Two pairs cannot be solved. The fit goes, but this is no failure and the position found
    // before stays as it is.
    section->removePair(sup.pairs().back().id);
    EXPECT_FALSE(sup.fit());
    EXPECT_FALSE(sup.solveFailure());
    EXPECT_EQ(sup.transform(), solved);
    // One undo returns the pair and the fit together, so the panel does not show three pairs
    // without their result.
    undo.undo();
    EXPECT_EQ(sup.pairs().size(), 3u);
    EXPECT_TRUE(sup.fit());

    // Clearing is one step and is written at once.
    section->clearPairs();
    EXPECT_EQ(undo.undoText(), QStringLiteral("Удаление пар точек"));
    // The record itself stays and holds an empty list, so the removed pairs do not come back when
    // the studies are opened again.
    EXPECT_TRUE(superimpositions.load("a1", "b1")->pairs.empty());
    view->refreshNow();
    EXPECT_FALSE(section->clearButton()->isVisibleTo(section));
    EXPECT_FALSE(section->pairList()->isVisibleTo(section));
    undo.undo();
    EXPECT_EQ(sup.pairs().size(), 3u);
}

TEST(ComparisonVolumePane, PairMarkersFollowTheShownStudy)
{
    const auto base = test::cubeVolume(40, 1);
    const auto other = test::cubeVolume(30, 1.2);
    SuperimpositionState sup;
    sup.setStore(nullptr);
    EXPECT_TRUE(comparisonPairMarkers(sup, *base, *other).empty()); // not placing, no pairs

    sup.setTransform({{2, -1, 3}, {0, 0, 5}});
    const core::Mat4 toOverlay = *sup.transform().matrix(*base, *other);
    const core::Uuid first = core::Uuid::random();
    const core::Uuid second = core::Uuid::random();
    // The second points are made with the current transform, so carrying them back has to land on
    // the first points.
    sup.setPairs({{first, {8, 8, 8}, toOverlay.transformPoint({8, 8, 8})},
                  {second, {20, 12, 30}, toOverlay.transformPoint({20, 12, 30})}});
    sup.setPendingBaseMM(core::Vec3{5, 6, 7});
    using Display = SuperimpositionState::Display;
    // The waiting point was marked on the first study, so it is listed wherever that study is
    // shown and is missing when the second is shown alone.
    const struct {
        Display display;
        std::vector<std::string> ids;
    } cases[] = {
        {Display::both, {"base-" + first.toString(), "overlay-" + first.toString(), "base-" + second.toString(),
                         "overlay-" + second.toString(), "pending"}},
        {Display::baseOnly, {"base-" + first.toString(), "base-" + second.toString(), "pending"}},
        {Display::overlayOnly, {"overlay-" + first.toString(), "overlay-" + second.toString()}},
    };
    for (const auto& c : cases) {
        sup.setDisplay(c.display);
        std::vector<std::string> ids;
        for (const auto& marker : comparisonPairMarkers(sup, *base, *other))
            ids.push_back(marker.id);
        EXPECT_EQ(ids, c.ids);
    }
    sup.setDisplay(Display::both);
    // Markers come pair by pair, the first study's point before the second's, so index 3 is the
    // second point of the second pair.
    const auto markers = comparisonPairMarkers(sup, *base, *other);
    // The second study's point is carried back onto the first study's point it was marked for.
    EXPECT_NEAR(markers[3].point.x, 20, 1e-4);
    EXPECT_NEAR(markers[3].point.z, 30, 1e-4);
    EXPECT_TRUE(markers[3].isTarget);
    EXPECT_EQ(markers[3].number, 2);
    EXPECT_EQ(markers.back().number, 3); // the waiting point is one past the complete pairs
}

TEST(ComparisonVolumePane, DensityProbeReadsTheShownStudyAndNothingOutside)
{
    // The first study is 100 HU everywhere; the second grows with x of the centred patient frame.
    const auto base = comparison::test::makePhantom({20, 20, 20, {1, 1, 1}}, [](const core::Vec3&) { return 100.0; });
    const auto other =
        comparison::test::makePhantom({20, 20, 20, {1, 1, 1}}, [](const core::Vec3& p) { return 10.0 * p.x; });
    SuperimpositionState sup;
    sup.setStore(nullptr);
    sup.setTranslationMM({2, 0, 0});
    // Without a waiting point the next click belongs to the first study, so that one is read: a
    // flat 100.
    EXPECT_EQ(comparisonDensityProbe(sup, *base, *other, {5, 5, 5}), 100);
    // The last voxel lies at 19 mm, so 19.5 is already outside although the grid is 20 mm wide.
    // Just below zero is outside as well.
    EXPECT_EQ(comparisonDensityProbe(sup, *base, *other, {19.5, 5, 5}), kNoDensityHU);
    EXPECT_EQ(comparisonDensityProbe(sup, *base, *other, {-0.1, 5, 5}), kNoDensityHU);

    // With a first point waiting the next click is meant for the second study, so the probe now
    // reads that one at the carried position, here (3, 5, 5). The raw sample has to be rescaled
    // before it can be compared.
    sup.setPendingBaseMM(core::Vec3{5, 5, 5});
    const core::Vec3 carried = sup.transform().matrix(*base, *other)->transformPoint({5, 5, 5});
    EXPECT_NEAR(comparisonDensityProbe(sup, *base, *other, {5, 5, 5}),
                other->sampleTrilinear(carried.x, carried.y, carried.z) * other->rescaleSlope + other->rescaleIntercept,
                1e-9);
    EXPECT_NE(comparisonDensityProbe(sup, *base, *other, {5, 5, 5}), 100);
}

TEST_F(SuperimposedComparisonTest, VolumePaneInputsPicksAndExport)
{
    SuperimpositionState& sup = workspace.superimposition();
    ComparisonMPRGrid* grid = view->superimposedGrid();
    ASSERT_NE(grid, nullptr);
    // Without GPU textures the grid keeps its slices, and an export never shows the 3-D pane.
    sup.setShows3D(true);
    EXPECT_FALSE(grid->shows3D());
    EXPECT_TRUE(renderComparisonPicture(*view));

    // The inputs are a picture of the state at the time of the call, so they are fetched again
    // after each change below.
    auto in = grid->volumePaneInputs();
    ASSERT_TRUE(in.overlayParams);
    EXPECT_EQ(in.overlayParams->densityMap, render::kIdentityDensityMap);
    EXPECT_EQ(in.resetSignal, sup.volumeViewSessionID());
    // The bounds are those of the first study, 40 mm a side, because picks are given in its
    // millimetres.
    EXPECT_EQ(in.densityBoundsMM, (core::Vec3{40, 40, 40}));
    EXPECT_FALSE(in.densityPickingEnabled);
    sup.setDisplay(SuperimpositionState::Display::baseOnly);
    // With the first study shown alone there is no overlay to draw, so its parameters are absent
    // and not merely empty.
    EXPECT_FALSE(grid->volumePaneInputs().overlayParams);
    sup.setDisplay(SuperimpositionState::Display::both);

    // Two picks make a pair as one undo step, as a click in a slice pane does.
    sup.setPlacingPoints(true);
    in = grid->volumePaneInputs();
    EXPECT_TRUE(in.densityPickingEnabled);
    // The first pick only sets the waiting point. The second, through freshly fetched inputs,
    // completes the pair, registers the undo step and writes the record.
    in.onDensityPick({10, 10, 10});
    EXPECT_EQ(sup.pendingBaseMM(), (core::Vec3{10, 10, 10}));
    grid->volumePaneInputs().onDensityPick({12, 10, 10});
    EXPECT_EQ(sup.pairs().size(), 1u);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Пара точек"));
    ASSERT_TRUE(superimpositions.load("a1", "b1"));
    EXPECT_EQ(superimpositions.load("a1", "b1")->pairs.size(), 1u);

    // A window drag in 3-D reaches the shared window.
    grid->volumePaneInputs().onWindowChange({300, 900});
    EXPECT_EQ(workspace.window().width, 900);
}

TEST_F(ComparisonScreenTest, ModeScreenKeepsOneWorkspaceWithItsUndoHistory)
{
    // The workspace belongs to the given object: a second call has to return the same one, since a
    // new one would lose the undo history and the chosen studies.
    QObject detail;
    ComparisonWorkspace& first = detailComparisonWorkspace(detail);
    EXPECT_EQ(&detailComparisonWorkspace(detail), &first);
    ASSERT_NE(first.undoStack(), nullptr);
}

} // namespace
} // namespace quor::comparisonview
