// SPDX-License-Identifier: LicenseRef-Quor
// Mode switching in the detail area: which screens exist, which are active, and
// that kept-alive screens and their undo histories survive every switch.
#include "shell/DetailArea.h"

#include "ShellTestSupport.h"
#include "shell/KeepAliveHost.h"
#include "shell/ModeMenuButton.h"

#include <QtGui/QUndoStack>
#include "ui/QuorMenuList.h"
#include <gtest/gtest.h>

namespace quor::shell {
namespace {

using enum ViewerMode;
using test::CountingScreens;

/// A command that adds `step` to a counter.
class AddCommand : public QUndoCommand {
public:
    // The counter is held by reference, so it must outlive each undo and redo. QUndoStack::push()
    // calls redo() itself, so pushing a step of 10 already takes the counter from 0 to 10.
    AddCommand(int& counter, int step) : QUndoCommand(QStringLiteral("шаг")), m_counter(counter), m_step(step) {}
    void redo() override { m_counter += m_step; }
    void undo() override { m_counter -= m_step; }

private:
    int& m_counter;
    int m_step;
};

class DetailAreaTest : public ::testing::Test {
protected:
    // Runs in each test rather than in SetUp(), because the switches are fixed before the area is
    // built. Until it is called m_area is null.
    void make(ModeSwitches switches = test::allSwitchesOn())
    {
        m_area = std::make_unique<DetailArea>(*m_store, m_screens.screens, switches);
        m_area->resize(1000, 700);
        m_area->show();
    }
    // Null means either that the tab has no host for this mode or that the host has no content.
    // Tests that compare two results therefore need one of them known to be non-null.
    QWidget* screenOf(const std::string& tab, ViewerMode mode) const
    {
        KeepAliveHost* host = m_area->host(tab, mode);
        return host ? host->content() : nullptr;
    }

    // Members are destroyed in reverse order, so the area goes first while the store and the
    // screens it was built from still exist.
    std::unique_ptr<library::LibraryStore> m_store = test::makeStore();
    CountingScreens m_screens;
    std::unique_ptr<DetailArea> m_area;
};

TEST_F(DetailAreaTest, StartScreenUntilAStudyOpensThenTheChosenModesScreen)
{
    make();
    EXPECT_TRUE(m_area->startScreen());
    EXPECT_FALSE(m_area->cornerControls()); // the start screen has its own corner: not built
    // The choice is remembered without a tab: the tab opened below starts in pano, and its dental
    // host is never made.
    m_area->selectMode(pano);
    EXPECT_TRUE(m_area->startScreen()); // pano without a study still shows the start screen
    m_store->openTab("a");
    EXPECT_FALSE(m_area->startScreen());
    ASSERT_TRUE(screenOf("a", pano));
    EXPECT_EQ(screenOf("a", pano)->objectName(), QStringLiteral("Пано a"));
    EXPECT_FALSE(m_area->host("a", dental)); // never visited in this tab
    EXPECT_EQ(m_store->currentMode(), pano);
}

TEST_F(DetailAreaTest, ModeSwitchesKeepStudyScreensAliveAndRebuildOverlaysOnEachEntry)
{
    make();
    m_store->openTab("a");
    // The pointer is kept to compare identity after the switches; a rebuilt screen would not be
    // the same widget.
    QWidget* mpr = screenOf("a", dental);
    m_area->selectMode(pano);
    QWidget* panorama = screenOf("a", pano);
    m_area->selectMode(comparison);
    ASSERT_TRUE(m_area->overlayScreen());
    // The host must still exist here, since an overlay only deactivates the study screens beneath
    // it.
    EXPECT_FALSE(m_area->host("a", dental)->isActive());
    EXPECT_FALSE(m_area->host("a", pano)->isActive());
    EXPECT_TRUE(m_area->cornerControls()->isVisible());
    EXPECT_EQ(m_store->currentMode(), comparison);

    m_area->selectMode(dental);
    EXPECT_FALSE(m_area->overlayScreen());
    EXPECT_EQ(screenOf("a", dental), mpr);
    EXPECT_EQ(screenOf("a", pano), panorama);
    EXPECT_TRUE(m_area->host("a", dental)->isActive());
    EXPECT_FALSE(m_area->host("a", pano)->isActive());
    // The second entry into comparison raises its build count to 2, as leaving it dropped the
    // first overlay. Dental and pano were also entered or left in between, yet stay at 1.
    m_area->selectMode(comparison);
    EXPECT_EQ(m_screens.builds[dental], 1);
    EXPECT_EQ(m_screens.builds[pano], 1);
    EXPECT_EQ(m_screens.builds[comparison], 2);
    // Under an overlay the last study mode stays the tab's displayed one.
    EXPECT_EQ(m_area->model().displayedStudyMode(), dental);
}

TEST_F(DetailAreaTest, EachModeOfEachTabHasItsOwnUndoHistory)
{
    make();
    m_store->openTab("a");
    int mprValue = 0;
    int panoValue = 0;
    int otherTabValue = 0;
    // The stack takes ownership of the command. The steps 1, 10 and 100 differ, so a change in the
    // wrong history would show in the sums.
    m_area->host("a", dental)->undoStack()->push(new AddCommand(mprValue, 1));
    m_area->selectMode(pano);
    m_area->host("a", pano)->undoStack()->push(new AddCommand(panoValue, 10));
    // The new tab opens in the mode chosen last, so b has a pano host without another
    // selectMode().
    m_store->openTab("b");
    m_area->host("b", pano)->undoStack()->push(new AddCommand(otherTabValue, 100));

    // With false the call undoes, with true it redoes. It acts on the active screen's stack: b's
    // value goes from 100 to 0 while a's pano value stays 10.
    EXPECT_TRUE(KeepAliveHost::undoInWindow(m_area.get(), false));
    EXPECT_EQ(otherTabValue, 0);
    EXPECT_EQ(panoValue, 10);
    EXPECT_FALSE(KeepAliveHost::undoInWindow(m_area.get(), false)); // nothing left in b's Пано

    // Selecting a shows its pano again, so the next undo takes 10 to 0 and leaves the dental value
    // at 1.
    m_store->setSelectedSeriesID("a");
    EXPECT_TRUE(KeepAliveHost::undoInWindow(m_area.get(), false));
    EXPECT_EQ(panoValue, 0);
    EXPECT_EQ(mprValue, 1);
    m_area->selectMode(dental);
    EXPECT_TRUE(KeepAliveHost::undoInWindow(m_area.get(), false));
    EXPECT_EQ(mprValue, 0);
    EXPECT_TRUE(KeepAliveHost::undoInWindow(m_area.get(), true));
    EXPECT_EQ(mprValue, 1);
}

TEST_F(DetailAreaTest, TabsKeepTheirScreensAndOnlyTheSelectedOneIsActive)
{
    make();
    m_store->openTab("a");
    m_store->openTab("b");
    QWidget* first = screenOf("a", dental);
    QWidget* second = screenOf("b", dental);
    // Without this check two null pointers would satisfy the identity comparisons below.
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(m_area->host("a", dental)->isActive());
    EXPECT_TRUE(m_area->host("b", dental)->isActive());
    m_store->setSelectedSeriesID("a");
    EXPECT_TRUE(m_area->host("a", dental)->isActive());
    EXPECT_FALSE(m_area->host("b", dental)->isActive());
    EXPECT_EQ(screenOf("a", dental), first);
    EXPECT_EQ(screenOf("b", dental), second);
    // One build for each tab; going back to a added none.
    EXPECT_EQ(m_screens.builds[dental], 2);
}

TEST_F(DetailAreaTest, ReopeningASeriesRebuildsEveryModeVisitedBefore)
{
    make();
    m_store->openTab("a");
    m_area->selectMode(anatomy);
    // Returning to dental before closing makes anatomy a mode that was visited but is not
    // displayed, which is the case the reopening has to restore.
    m_area->selectMode(dental);
    m_store->closeTab("a");
    EXPECT_FALSE(m_area->host("a", dental));
    m_store->openTab("a");
    EXPECT_TRUE(m_area->host("a", dental));
    EXPECT_TRUE(m_area->host("a", anatomy));
    EXPECT_FALSE(m_area->host("a", pano));
    // One build from the first visit and one from the reopening, although anatomy was not selected
    // again.
    EXPECT_EQ(m_screens.builds[anatomy], 2);
}

TEST_F(DetailAreaTest, SwitchingAModeOffFallsBackToMprAndKeepsItsScreen)
{
    make();
    m_store->openTab("a");
    m_area->selectMode(pano);
    QWidget* panorama = screenOf("a", pano);
    ModeSwitches off = test::allSwitchesOn();
    off.showPanoMode = false;
    m_area->model().setSwitches(off);
    // The choice itself changes here, not just the effective mode.
    EXPECT_EQ(m_area->model().chosenMode(), dental);
    EXPECT_TRUE(m_area->host("a", dental)->isActive());
    EXPECT_EQ(screenOf("a", pano), panorama);
    EXPECT_FALSE(m_area->host("a", pano)->isActive());

    // X-ray falls back even with no study open; other modes only through a tab.
    m_store->closeTab("a");
    // X-ray must be offered again before it is selected, so that the fallback comes from the
    // switch going off afterwards.
    m_area->model().setSwitches(test::allSwitchesOn());
    m_area->selectMode(xray);
    ModeSwitches noXray = test::allSwitchesOn();
    noXray.showXRayMode = false;
    m_area->model().setSwitches(noXray);
    EXPECT_EQ(m_area->model().chosenMode(), dental);
    m_area->selectMode(ceph);
    ModeSwitches noCeph = test::allSwitchesOn();
    noCeph.showCephMode = false;
    m_area->model().setSwitches(noCeph);
    // With no tab open the choice stays ceph and only the effective mode falls back. Turning the
    // switch on again therefore brings ceph back without a new selection.
    EXPECT_EQ(m_area->model().chosenMode(), ceph);
    EXPECT_EQ(m_area->model().effective(), dental);
    m_area->model().setSwitches(test::allSwitchesOn());
    EXPECT_EQ(m_area->model().effective(), ceph);
}

TEST_F(DetailAreaTest, RequestsSwitchOnEveryNewTokenAndSwitchedOffModesShowMpr)
{
    ModeSwitches switches = test::allSwitchesOn();
    switches.showXRayMode = false;
    make(switches);
    m_store->openTab("a");
    m_store->requestViewerMode(scanViewer);
    EXPECT_EQ(m_store->currentMode(), scanViewer);
    // Leaving by hand makes the next request matter: it names the same mode as the last one, so
    // comparing modes alone would miss it.
    m_area->selectMode(dental);
    m_store->requestViewerMode(scanViewer); // the same request again, with a new token
    EXPECT_EQ(m_store->currentMode(), scanViewer);
    m_store->requestViewerMode(xray);
    EXPECT_EQ(m_store->currentMode(), dental);
    EXPECT_FALSE(m_area->overlayScreen());
}

TEST_F(DetailAreaTest, StudylessCephScreenClosesBackToTheStartScreen)
{
    make();
    m_area->selectMode(ceph);
    ASSERT_TRUE(m_area->studylessCephHost());
    EXPECT_TRUE(m_area->studylessCephHost()->isActive());
    EXPECT_FALSE(m_area->startScreen());
    ASSERT_TRUE(m_screens.lastOnClose);
    // No event loop runs between this call and the checks, so the host must be gone by the time
    // the callback returns.
    m_screens.lastOnClose();
    EXPECT_FALSE(m_area->studylessCephHost());
    EXPECT_TRUE(m_area->startScreen());
}

TEST_F(DetailAreaTest, ModeMenuListsTheOfferedModesAndHidesInTabsWithEveryModeOff)
{
    // The switches are filled in by position, so reordering the fields of ModeSwitches would
    // change which mode this test offers.
    make({false, true, false, false});
    m_store->openTab("a");
    ModeMenuButton* menu = m_area->modeMenuButton();
    EXPECT_TRUE(menu->isVisible());
    menu->setOpen(true);
    ASSERT_TRUE(menu->openList());
    const QList<ui::QuorMenuItem*> rows = menu->openList()->findChildren<ui::QuorMenuItem*>();
    QStringList titles;
    // Each row becomes one string: "*" marks the selected row and " Beta" one with a trailing
    // widget, so "MPR*" is selected and has no badge.
    for (const ui::QuorMenuItem* row : rows)
        titles << row->options().title + (row->options().selected.value_or(false) ? QStringLiteral("*") : QString()) +
                      (row->options().trailingWidget ? QStringLiteral(" Beta") : QString());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("MPR*"), QStringLiteral("Анатомия Beta"), QStringLiteral("Сравнение"),
                                   QStringLiteral("ScanView Beta")}));
    // Index 1 is the Анатомия row from the list above. Triggering it must both switch the mode and
    // close the menu.
    rows[1]->trigger();
    EXPECT_EQ(m_store->currentMode(), anatomy);
    EXPECT_FALSE(menu->isOpen());

    m_area->model().setSwitches({false, false, false, false});
    EXPECT_FALSE(menu->isVisible());
    m_area->selectMode(comparison);
    EXPECT_TRUE(menu->isVisible()); // overlays always offer the menu
}

} // namespace
} // namespace quor::shell
