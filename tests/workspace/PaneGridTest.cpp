// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PaneGrid.h"

#include "workspace/model/FourthPaneChoice.h"
#include "workspace/panes/FourthPaneSwitch.h"
#include "workspace/panes/OrthoPane.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace quor::workspace {
namespace {

TEST(PaneGridLayout, CellsShareWhatTheHairlinesLeave)
{
    const PaneGridLayout layout = PaneGridLayout::forArea({1001, 801});
    for (const QRectF& cell : layout.cells)
        EXPECT_EQ(cell.size(), QSizeF(500, 400));
    EXPECT_EQ(layout.cells[1].topLeft(), QPointF(501, 0));
    EXPECT_EQ(layout.cells[2].topLeft(), QPointF(0, 401));
    EXPECT_EQ(layout.cells[3].topLeft(), QPointF(501, 401));
    EXPECT_EQ(layout.horizontalDivider, QRectF(0, 400, 1001, 1));
    EXPECT_EQ(layout.verticalDividers[1], QRectF(500, 401, 1, 400));
}

TEST(PaneGridLayout, RevealStartsSmallerTowardTheCentreAndStaggers)
{
    const PaneReveal sagittal = PaneReveal::forCell(1, false, false);
    EXPECT_EQ(sagittal.corner, QPointF(-1, 1));
    EXPECT_EQ(sagittal.delayMS(), 40);
    EXPECT_DOUBLE_EQ(sagittal.scale(), 0.97);
    EXPECT_EQ(sagittal.offset(), QPointF(-14, 14));
    EXPECT_EQ(sagittal.opacity(), 0.0);
    const QRectF frame(501, 0, 500, 400);
    EXPECT_EQ(sagittal.frameAt(frame, 1.0), frame);
    const QRectF start = sagittal.frameAt(frame, 0.0);
    EXPECT_DOUBLE_EQ(start.width(), 485);
    EXPECT_EQ(start.center(), frame.center() + QPointF(-14, 14));

    const PaneReveal reduced = PaneReveal::forCell(3, false, true);
    EXPECT_EQ(reduced.delayMS(), 120);
    EXPECT_DOUBLE_EQ(reduced.scale(), 1.0) << "reduced motion keeps only the fade";
    EXPECT_EQ(reduced.offset(), QPointF());
    EXPECT_EQ(reduced.frameAt(frame, 0.0), frame);
    EXPECT_EQ(PaneReveal::forCell(0, true, false).opacity(), 1.0);
}

/// A grid over a stub workspace that records every pane request.
struct GridFixture {
    std::optional<DentalPlane> focused;
    DentalPlane host = DentalPlane::axial;
    bool revealed = true;
    std::vector<std::tuple<DentalPlane, bool, bool>> requests;
    std::unique_ptr<PaneGrid> grid;

    explicit GridFixture(bool memoryAboveLow)
    {
        PaneGrid::Source source;
        source.paneInputs = [this](DentalPlane plane, bool isHost, bool live) {
            requests.emplace_back(plane, isHost, live);
            OrthoPaneInputs in;
            in.title = plane == DentalPlane::axial ? "Axial" : plane == DentalPlane::sagittal ? "Sagittal" : "Coronal";
            return in;
        };
        source.focusedPlane = [this] { return focused; };
        source.focusHostPlane = [this] { return host; };
        source.panesRevealed = [this] { return revealed; };
        source.markPanesRevealed = [this] { revealed = true; };
        grid = std::make_unique<PaneGrid>(source, memoryAboveLow, new QWidget, new FourthPaneSwitch);
        grid->resize(1001, 801);
        grid->show();
    }
};

TEST(PaneGrid, LowTierReplacesTheGridWithTheFocusedPane)
{
    GridFixture f(false);
    EXPECT_EQ(f.grid->gridPane(DentalPlane::coronal)->geometry(), QRect(0, 401, 500, 400));
    f.requests.clear();
    f.focused = DentalPlane::sagittal;
    f.grid->refresh();
    EXPECT_EQ(f.grid->gridPane(DentalPlane::axial), nullptr) << "only the panes on screen exist";
    ASSERT_NE(f.grid->enlargedPane(), nullptr);
    EXPECT_EQ(f.grid->enlargedPane()->geometry(), QRect(0, 0, 1001, 801));
    EXPECT_EQ(f.requests, (std::vector<std::tuple<DentalPlane, bool, bool>>{{DentalPlane::sagittal, false, true}}))
        << "sized and reported as a grid pane";
    f.focused.reset();
    f.grid->refresh();
    EXPECT_NE(f.grid->gridPane(DentalPlane::axial), nullptr);
    EXPECT_EQ(f.grid->enlargedPane(), nullptr);
    EXPECT_TRUE(f.grid->gridVisible());
}

TEST(PaneGrid, HigherTiersKeepTheGridAliveUnderTheFocusHost)
{
    GridFixture f(true);
    OrthoPane* axial = f.grid->gridPane(DentalPlane::axial);
    EXPECT_EQ(f.grid->enlargedPane(), nullptr);
    f.requests.clear();
    f.focused = DentalPlane::sagittal;
    f.host = DentalPlane::sagittal;
    f.grid->refresh();
    EXPECT_EQ(f.grid->gridPane(DentalPlane::axial), axial) << "the grid's panes keep their place";
    EXPECT_FALSE(f.grid->gridVisible()) << "hidden: no input, no GL work";
    ASSERT_NE(f.grid->enlargedPane(), nullptr);
    EXPECT_EQ(f.requests, (std::vector<std::tuple<DentalPlane, bool, bool>>{{DentalPlane::sagittal, true, true}}));

    f.requests.clear();
    f.focused.reset();
    f.grid->refresh();
    EXPECT_TRUE(f.grid->gridVisible());
    EXPECT_EQ(f.grid->enlargedPane(), nullptr);
    EXPECT_EQ(f.requests, (std::vector<std::tuple<DentalPlane, bool, bool>>{{DentalPlane::sagittal, true, false},
                                                                             {DentalPlane::axial, false, true},
                                                                             {DentalPlane::sagittal, false, true},
                                                                             {DentalPlane::coronal, false, true}}))
        << "the host keeps showing its plane, not live; the grid renders live again";
}

TEST(PaneGrid, ARefreshRepaintsThePanesButNotTheGridUnderThem)
{
    GridFixture f(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.grid.get()));
    QTest::qWait(50);
    struct PaintCount final : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } gridPaints, panePaints;
    f.grid->installEventFilter(&gridPaints);
    f.grid->gridPane(DentalPlane::axial)->installEventFilter(&panePaints);
    f.grid->refresh(); // every workspace change hands the panes new inputs
    EXPECT_TRUE(QTest::qWaitFor([&panePaints] { return panePaints.paints > 0; }, 2000));
    QTest::qWait(50);
    EXPECT_EQ(panePaints.paints, 1);
    EXPECT_EQ(gridPaints.paints, 0) << "an unchanged layout leaves the dividers and the black alone";
}

TEST(PaneGrid, TheRevealRunsOncePerWorkspace)
{
    GridFixture f(true);
    EXPECT_TRUE(f.revealed);
    GridFixture fresh(true);
    fresh.revealed = false;
    fresh.grid->hide();
    fresh.grid->show();
    EXPECT_TRUE(fresh.revealed) << "showing the grid marks the panes revealed";
}

TEST(FourthPaneChoice, ContentSwitchAndToggle)
{
    struct Case {
        FourthPane choice;
        bool disable3D;
        bool shows3D;
        const char* caption;
        bool symbol;
        const char* tooltip;
        std::optional<FourthPane> toggled;
    };
    const std::vector<Case> cases{
        {FourthPane::volume3D, false, true, "3D · Череп", true, "Переключить 3D ↔ Панорама", FourthPane::panorama},
        {FourthPane::panorama, false, false, "Панорама", true, "Переключить 3D ↔ Панорама", FourthPane::volume3D},
        {FourthPane::implantAxis, false, false, "Панорама", true, "Переключить 3D ↔ Панорама", FourthPane::volume3D},
        {FourthPane::volume3D, true, false, "Панорама", false, "Панорама", std::nullopt},
    };
    for (const Case& c : cases) {
        const FourthPaneChoice choice{c.choice, c.disable3D};
        EXPECT_EQ(choice.shows3D(), c.shows3D);
        EXPECT_EQ(choice.switchCaption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(choice.switchShowsSymbol(), c.symbol);
        EXPECT_EQ(choice.switchTooltip(), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(choice.toggled(), c.toggled);
    }
    EXPECT_DOUBLE_EQ(FourthPaneChoice::panoramaSlabMM(true, 25), 1.5);
    EXPECT_DOUBLE_EQ(FourthPaneChoice::panoramaSlabMM(false, 25), 25);

    FourthPaneSwitch chip;
    std::vector<FourthPane> stored;
    chip.onToggle = [&stored](FourthPane p) { stored.push_back(p); };
    chip.setChoice({FourthPane::implantAxis, false});
    chip.trigger();
    chip.setChoice({FourthPane::volume3D, true});
    chip.trigger();
    EXPECT_EQ(stored, std::vector<FourthPane>{FourthPane::volume3D}) << "a press with 3-D off changes nothing";
}

} // namespace
} // namespace quor::workspace
