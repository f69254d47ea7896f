// SPDX-License-Identifier: LicenseRef-Quor
// The comparison screen's bottom notices: the superimposition legend, and the panel in front of them.
#include "ComparisonViewFixtures.h"
#include "comparison/StoredSuperimposition.h"
#include "comparisonview/ComparisonTexts.h"
#include "comparisonview/ComparisonView.h"
#include "comparisonview/ComparisonWorkspace.h"
#include "comparisonview/SuperimpositionPanel.h"
#include "library/LibraryStore.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace quor::comparisonview {
namespace {

using test::patient;
using test::series;
using test::study;

/// A comparison screen of 1600 x 1000 over two stand-in studies of the library given.
struct ComparisonNoticesTest : ::testing::Test {
    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    comparison::SuperimpositionStore superimpositions{dir.path() / "sup", notices};
    library::LibraryStore store{library::LibraryStore::Services{}};
    ComparisonWorkspace workspace;
    QUndoStack undo;
    test::StandInSource volumes;
    std::unique_ptr<ComparisonView> view;

    void show(std::vector<dicom::DicomPatientPtr> patients, const std::string& first, const std::string& second)
    {
        store.setPatients(std::move(patients));
        workspace.setUndoStack(&undo);
        workspace.superimposition().setStore(&superimpositions);
        volumes.volumes = {{first, test::cubeVolume(40, 1)}, {second, test::cubeVolume(30, 1.2)}};
        workspace.primaryMPR().loadSeries(first, volumes.source(), false);
        workspace.secondaryMPR().loadSeries(second, volumes.source(), false);
        store.setSelectedSeriesID(first);
        workspace.setSecondarySeriesID(second);
        view = std::make_unique<ComparisonView>(store, workspace);
        view->resize(1600, 1000);
        workspace.superimposition().setEnabled(true);
        view->refreshNow();
    }
};

/// The texts the superimposition's status line shows, left to right (its squares carry none).
std::vector<std::string> legendTexts(const ComparisonView& view)
{
    std::vector<std::string> texts;
    for (const QLabel* label : view.noticesStack()->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.push_back(label->text().toStdString());
    return texts;
}

TEST(ComparisonLegend, SquaresFollowTheDisplay)
{
    using Display = comparison::SuperimpositionDisplay;
    using Square = ComparisonLegendItem::Square;
    const ComparisonLegendItem note{"показано одно исследование", Square::none};
    EXPECT_EQ(superimpositionLegend(Display::both, "A", "B"),
              (std::vector<ComparisonLegendItem>{{"A", Square::text}, {"B", Square::overlayTint}}));
    EXPECT_EQ(superimpositionLegend(Display::baseOnly, "A", "B"),
              (std::vector<ComparisonLegendItem>{{"A", Square::text}, note}));
    EXPECT_EQ(superimpositionLegend(Display::overlayOnly, "A", "—"),
              (std::vector<ComparisonLegendItem>{{"—", Square::text}, note}));
}

TEST_F(ComparisonNoticesTest, LegendNamesTheSidesAfterASwapOfOnePatientsStudiesAndFollowsTheDisplay)
{
    // Two studies of one patient: the notices above the legend read the same after a swap.
    show({patient("pe", "Орлова^Мария", {study("se1", "20240312", {series("e1")}), study("se2", "20250115", {series("e2")})})},
         "e1", "e2");
    const std::string first = "Орлова М. · 20240312";
    const std::string second = "Орлова М. · 20250115";
    EXPECT_EQ(legendTexts(*view), (std::vector<std::string>{first, second}));

    view->swapComparisonSides();
    view->refreshNow();
    ASSERT_EQ(workspace.primarySeriesID(), "e2");
    EXPECT_EQ(legendTexts(*view), (std::vector<std::string>{second, first}));

    workspace.superimposition().setDisplay(SuperimpositionState::Display::baseOnly);
    view->refreshNow();
    EXPECT_EQ(legendTexts(*view), (std::vector<std::string>{second, "показано одно исследование"}));
    workspace.superimposition().setDisplay(SuperimpositionState::Display::overlayOnly);
    view->refreshNow();
    EXPECT_EQ(legendTexts(*view), (std::vector<std::string>{first, "показано одно исследование"}));
}

/// The screen's own overlay (its direct child) that is drawn on top at a point of the screen.
QWidget* topOverlayAt(QWidget* screen, QPoint point)
{
    const QObjectList& children = screen->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* widget = qobject_cast<QWidget*>(*it);
        if (widget && !widget->isWindow() && widget->isVisible() && widget->geometry().contains(point))
            return widget;
    }
    return nullptr;
}

TEST_F(ComparisonNoticesTest, PanelButtonsScrolledDownToTheNoticesStayInFrontAndTakeClicks)
{
    show({patient("pa", "ИВАНОВ^ИВАН", {study("sa", "", {series("a1")})}),
          patient("pb", "Петрова^Анна", {study("sb", "20250131", {series("b1")})})},
         "a1", "b1");
    view->setShowSuperimpositionControls(true);
    view->refreshNow();
    SuperimpositionPanel* panel = view->superimpositionPanel();
    ASSERT_NE(panel, nullptr);
    // Seven pairs make the panel scroll; at its end its last buttons reach the bottom of the
    // screen, where the notices (two patients: a warning row over the legend) lie.
    SuperimpositionState& sup = workspace.superimposition();
    std::vector<comparison::SuperimpositionPointPair> pairs;
    for (int i = 0; i < 7; ++i)
        pairs.push_back({core::Uuid::random(), core::Vec3{5.0 + i * 3, 8.0 + i, 10.0 + 2 * i},
                         core::Vec3{5.0 + i * 3, 8.0 + i, 11.0 + 2 * i}});
    sup.setPairs(pairs);
    sup.setTranslationMM({1, 0, 0});
    view->resize(900, 760);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->refreshNow();
    QWidget* host = panel;
    while (host->parentWidget() != view.get())
        host = host->parentWidget();
    auto* scroll = qobject_cast<QAbstractScrollArea*>(panel->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);

    // Each button, scrolled to the end, is pressed where the notices reach over it.
    const auto clickLow = [&](QWidget* button) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        const QRect face = QRect(button->mapTo(view.get(), QPoint()), button->size()).adjusted(2, 2, -2, -2);
        const QRect shared = face & view->noticesStack()->geometry();
        ASSERT_FALSE(shared.isEmpty()) << "the scene must put the button under the notices";
        const QPoint at = shared.center();
        EXPECT_EQ(topOverlayAt(view.get(), at), host) << "the notices are drawn over the panel";
        QTest::mouseMove(view->windowHandle(), at);
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, at);
        view->refreshNow();
    };
    clickLow(panel->confirmButton());
    EXPECT_TRUE(sup.isConfirmed());
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50); // two clicks, not a double click
    clickLow(panel->resetButton());
    EXPECT_FALSE(sup.isConfirmed());
    EXPECT_EQ(sup.transform().translationMM, core::Vec3{});
}

} // namespace
} // namespace quor::comparisonview
