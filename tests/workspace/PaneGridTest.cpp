// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PaneGrid.h"

#include "workspace/model/FourthPaneChoice.h"
#include "workspace/panes/FourthPaneSwitch.h"
#include "workspace/panes/OrthoPane.h"
#include "workspace/panes/PaneSliceSource.h"

#include <QtGui/QPaintEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <vector>

namespace quor::workspace {
namespace {

// An area of 1001 x 801 loses one unit per axis to a hairline, which leaves 1000 x 800 for four
// equal cells of 500 x 400. The second column therefore starts at 501 and the second row at 401.
TEST(PaneGridLayout, CellsShareWhatTheHairlinesLeave)
{
    const PaneGridLayout layout = PaneGridLayout::forArea({1001, 801});
    for (const QRectF& cell : layout.cells)
        EXPECT_EQ(cell.size(), QSizeF(500, 400));
    EXPECT_EQ(layout.cells[1].topLeft(), QPointF(501, 0));
    EXPECT_EQ(layout.cells[2].topLeft(), QPointF(0, 401));
    EXPECT_EQ(layout.cells[3].topLeft(), QPointF(501, 401));
    EXPECT_EQ(layout.horizontalDivider, QRectF(0, 400, 1001, 1));
    // The horizontal divider takes the full width at y 400, so the lower vertical piece begins at
    // 401 and the two never cover the same pixel.
    EXPECT_EQ(layout.verticalDividers[1], QRectF(500, 401, 1, 400));
}

TEST(PaneGridLayout, RevealStartsSmallerTowardTheCentreAndStaggers)
{
    // Cell 1 is the upper right one, so its way to the middle of the grid is left and down: the
    // corner (-1, 1). The offset is that corner times 14.
    const PaneReveal sagittal = PaneReveal::forCell(1, false, false);
    EXPECT_EQ(sagittal.corner, QPointF(-1, 1));
    // Cell 1 waits 40 ms and cell 3 below waits 120, which is 40 ms for each step of the cell
    // index.
    EXPECT_EQ(sagittal.delayMS(), 40);
    EXPECT_DOUBLE_EQ(sagittal.scale(), 0.97);
    EXPECT_EQ(sagittal.offset(), QPointF(-14, 14));
    EXPECT_EQ(sagittal.opacity(), 0.0);
    const QRectF frame(501, 0, 500, 400);
    EXPECT_EQ(sagittal.frameAt(frame, 1.0), frame);
    // At progress 0 the frame is shrunk about its own centre and then shifted: the width is 500 x
    // 0.97 = 485, and the centre is off by exactly the offset. At progress 1 it must equal the
    // cell, or the pane would end up out of place.
    const QRectF start = sagittal.frameAt(frame, 0.0);
    EXPECT_DOUBLE_EQ(start.width(), 485);
    EXPECT_EQ(start.center(), frame.center() + QPointF(-14, 14));

    const PaneReveal reduced = PaneReveal::forCell(3, false, true);
    EXPECT_EQ(reduced.delayMS(), 120);
    EXPECT_DOUBLE_EQ(reduced.scale(), 1.0) << "reduced motion keeps only the fade";
    EXPECT_EQ(reduced.offset(), QPointF());
    // With a scale of 1 and no offset, the starting frame is already the final one, so nothing
    // moves while the pane fades in.
    EXPECT_EQ(reduced.frameAt(frame, 0.0), frame);
    // The second argument turns the reveal off: the pane is fully opaque from the start.
    EXPECT_EQ(PaneReveal::forCell(0, true, false).opacity(), 1.0);
}

/// A grid over a stub workspace that records every pane request.
struct GridFixture {
    // The source's lambdas read these fields on each call, so a test changes them and then calls
    // refresh() to make the grid see the new state.
    std::optional<DentalPlane> focused;
    DentalPlane host = DentalPlane::axial;
    bool revealed = true;
    // Each entry is the plane, whether it was asked for as the focus host, and whether it is live,
    // in call order.
    std::vector<std::tuple<DentalPlane, bool, bool>> requests;
    // Declared last so that it is destroyed first: the grid's callbacks read the fields above and
    // must not outlive them.
    std::unique_ptr<PaneGrid> grid;

    // The lambdas capture this, so a fixture has to stay where it was built; moving one would
    // leave the grid calling into the old object. The flag selects whether focusing a pane
    // replaces the grid or covers it.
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
        // Writes the same flag that panesRevealed reads, so once the grid has marked its panes, a
        // later show finds them revealed.
        source.markPanesRevealed = [this] { revealed = true; };
        grid = std::make_unique<PaneGrid>(source, memoryAboveLow, new QWidget, new FourthPaneSwitch);
        // The same area as in the layout test, so each cell is 500 x 400 and the expected
        // geometries can be read off from there.
        grid->resize(1001, 801);
        grid->show();
    }
};

TEST(PaneGrid, LowTierReplacesTheGridWithTheFocusedPane)
{
    GridFixture f(false);
    // Coronal sits in cell 2, the lower left one, hence the top at 401 below the horizontal
    // hairline.
    EXPECT_EQ(f.grid->gridPane(DentalPlane::coronal)->geometry(), QRect(0, 401, 500, 400));
    // Building and showing the grid has already asked for panes; clearing here leaves only what
    // the refresh requests.
    f.requests.clear();
    f.focused = DentalPlane::sagittal;
    f.grid->refresh();
    EXPECT_EQ(f.grid->gridPane(DentalPlane::axial), nullptr) << "only the panes on screen exist";
    // An assertion rather than an expectation, because the next line dereferences the pointer.
    ASSERT_NE(f.grid->enlargedPane(), nullptr);
    EXPECT_EQ(f.grid->enlargedPane()->geometry(), QRect(0, 0, 1001, 801));
    // One request in all: the panes that went away are not asked for, and the enlarged one is live
    // without being a host.
    EXPECT_EQ(f.requests, (std::vector<std::tuple<DentalPlane, bool, bool>>{{DentalPlane::sagittal, false, true}}))
        << "sized and reported as a grid pane";
    // Leaving focus has to build the grid's panes anew, since entering it removed them.
    f.focused.reset();
    f.grid->refresh();
    EXPECT_NE(f.grid->gridPane(DentalPlane::axial), nullptr);
    EXPECT_EQ(f.grid->enlargedPane(), nullptr);
    EXPECT_TRUE(f.grid->gridVisible());
}

TEST(PaneGrid, HigherTiersKeepTheGridAliveUnderTheFocusHost)
{
    GridFixture f(true);
    // Kept to compare addresses after the refresh: the same pointer shows that the pane was
    // neither removed nor rebuilt.
    OrthoPane* axial = f.grid->gridPane(DentalPlane::axial);
    EXPECT_EQ(f.grid->enlargedPane(), nullptr);
    f.requests.clear();
    f.focused = DentalPlane::sagittal;
    f.host = DentalPlane::sagittal;
    f.grid->refresh();
    EXPECT_EQ(f.grid->gridPane(DentalPlane::axial), axial) << "the grid's panes keep their place";
    EXPECT_FALSE(f.grid->gridVisible()) << "hidden: no input, no GL work";
    ASSERT_NE(f.grid->enlargedPane(), nullptr);
    // Only the host asks for inputs while it covers the grid; a request from a hidden grid pane
    // would make this list longer and fail the comparison.
    EXPECT_EQ(f.requests, (std::vector<std::tuple<DentalPlane, bool, bool>>{{DentalPlane::sagittal, true, true}}));

    f.requests.clear();
    f.focused.reset();
    f.grid->refresh();
    EXPECT_TRUE(f.grid->gridVisible());
    EXPECT_EQ(f.grid->enlargedPane(), nullptr);
    // The vectors are compared element by element, so the order counts as well as the content. The
    // host plane is still sagittal here because only the focus was reset, which is why the last
    // entry names it.
    EXPECT_EQ(f.requests, (std::vector<std::tuple<DentalPlane, bool, bool>>{{DentalPlane::axial, false, true},
                                                                             {DentalPlane::sagittal, false, true},
                                                                             {DentalPlane::coronal, false, true},
                                                                             {DentalPlane::sagittal, true, false}}))
        << "the grid renders live again, then the hidden host keeps showing its plane, not live";
}

TEST(PaneGrid, ARefreshRepaintsThePanesButNotTheGridUnderThem)
{
    GridFixture f(true);
    // Widgets receive paint events only once their window is exposed, so counting before this
    // would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.grid.get()));
    // Lets the paints of the first show run out before the filters go in, so that the counts start
    // at the refresh.
    QTest::qWait(50);
    // A filter sees only the events of the object it is installed on, so a pane's paint does not
    // count as one of the grid's. Returning false passes the event on, and the widget still paints
    // as usual.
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
    // The wait above ends at the first paint; this pause gives a second one time to arrive, so
    // that the exact counts below mean something.
    QTest::qWait(50);
    EXPECT_EQ(panePaints.paints, 1);
    EXPECT_EQ(gridPaints.paints, 0) << "an unchanged layout leaves the dividers and the black alone";
}

/// The axes (u, v, normal) of a plane through a volume.
std::array<core::Vec3, 3> planeAxes(DentalPlane plane)
{
    // Sagittal and coronal take v along -z, so moving down in those panes goes toward smaller z.
    // The three normals are x, y and z themselves, which lets the cases below move a crosshair
    // without changing one plane's depth.
    switch (plane) {
    case DentalPlane::axial: return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    case DentalPlane::sagittal: return {{{0, 1, 0}, {0, 0, -1}, {1, 0, 0}}};
    case DentalPlane::coronal: return {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
    }
    // Reached only for a value outside the three planes, and then gives zero vectors.
    return {};
}

TEST(PaneGrid, APaneKeepingItsSliceRepaintsBeforeThePanesAwaitingNewOnes)
{
    // A crosshair moved within one pane's plane keeps that pane's still and gives the other
    // two new slices: those are started before any pane is painted, and the kept pane's
    // moved lines are painted before the panes that wait for their slices, whichever it is.
    struct Case {
        const char* name;
        core::Vec3 move;
        DentalPlane kept;
    };
    // Each move has a zero along the normal of the plane that is kept. For (3, -2, 0) the axial
    // depth stays at 20, while the sagittal depth becomes 23 and the coronal one 18, so exactly
    // those two need new slices.
    const Case cases[] = {
        {"a drag in the axial pane", {3, -2, 0}, DentalPlane::axial},
        {"a drag in the sagittal pane", {0, 2, -3}, DentalPlane::sagittal},
        {"a drag in the coronal pane", {-3, 0, 2}, DentalPlane::coronal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Captured by reference below, so assigning to it and refreshing is enough to hand the
        // panes a moved crosshair. It and the log are declared before the grid and so outlive its
        // callbacks.
        core::Vec3 crosshair{20, 20, 20};
        enum class Step { started, drawn, painted };
        std::vector<std::pair<Step, DentalPlane>> log;
        PaneGrid::Source source;
        source.paneInputs = [&crosshair, &log](DentalPlane plane, bool, bool) {
            const std::array<core::Vec3, 3> axes = planeAxes(plane);
            OrthoPaneInputs in;
            in.title = "Plane";
            in.pixelMMperPt = 0.2;
            in.showCrosshair = true;
            // Maps millimetres to a fraction of the pane. At (20, 20, 20) the axial crosshair is
            // at (0.5, 0.5), and a move of (3, -2, 0) takes it to (0.53, 0.48), a small shift that
            // should touch only a small part of the pane.
            in.crosshair = {0.3 + 0.01 * crosshair.dot(axes[0]), 0.3 + 0.01 * crosshair.dot(axes[1])};
            in.lines = {{DentalPlane::axial, {1, 0}, QColor(140, 191, 255)},
                        {DentalPlane::coronal, {0, 1}, QColor(120, 230, 140)}};
            PaneSliceSource slice;
            slice.u = axes[0];
            slice.v = axes[1];
            slice.n = axes[2];
            // Only the depth along the normal goes into the slice, so a move within the plane
            // yields an equal slice and the still can be kept. Using the whole crosshair here
            // would make each slice new.
            slice.center = axes[2] * crosshair.dot(axes[2]);
            in.stillSource = slice;
            in.renderImage = [&log, plane](QSizeF size, double scale) {
                log.emplace_back(Step::drawn, plane);
                QImage grey((size * scale).toSize(), QImage::Format_Grayscale8);
                grey.fill(80);
                return std::optional<QImage>(grey);
            };
            in.prefetchImage = [&log, plane](QSizeF, double) { log.emplace_back(Step::started, plane); };
            return in;
        };
        source.focusedPlane = [] { return std::optional<DentalPlane>(); };
        source.focusHostPlane = [] { return DentalPlane::axial; };
        source.panesRevealed = [] { return true; };
        PaneGrid grid(source, true, new QWidget, new FourthPaneSwitch);
        grid.resize(1001, 801);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        const auto count = [&log](Step step) { return std::ranges::count(log, step, &std::pair<Step, DentalPlane>::first); };
        // All three first stills must be drawn before the move, or a late first draw would be
        // counted as one caused by it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return count(Step::drawn) >= 3; }, 10'000));
        QTest::qWait(50);

        // Logs paints into the same list as the slice work, so that their relative order can be
        // compared, and gathers the area painted per pane.
        struct Painted final : QObject {
            std::vector<std::pair<Step, DentalPlane>>* log = nullptr;
            std::map<const QObject*, DentalPlane> planes;
            std::map<DentalPlane, QRegion> regions;
            bool eventFilter(QObject* object, QEvent* event) override
            {
                if (event->type() == QEvent::Paint) {
                    log->emplace_back(Step::painted, planes.at(object));
                    regions[planes.at(object)] += static_cast<QPaintEvent*>(event)->region();
                }
                return false;
            }
        } painted;
        painted.log = &log;
        for (const DentalPlane plane : {DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal}) {
            // Registered before the filter is installed, since at() throws for an object that is
            // not in the map.
            painted.planes[grid.gridPane(plane)] = plane;
            grid.gridPane(plane)->installEventFilter(&painted);
        }
        // Cleared before the crosshair moves, so the log holds only what the refresh sets off.
        log.clear();
        crosshair = crosshair + c.move;
        grid.refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return count(Step::painted) >= 3; }, 10'000));
        QTest::qWait(50);

        // Having three paints in the log also guarantees that the search below finds one, so
        // dereferencing its result is valid.
        ASSERT_EQ(count(Step::painted), 3) << "each pane is painted once";
        const auto firstPaint = std::ranges::find(log, Step::painted, &std::pair<Step, DentalPlane>::first);
        EXPECT_EQ(firstPaint->second, c.kept) << "the kept pane is painted first";
        EXPECT_EQ(std::count(log.begin(), firstPaint, std::pair(Step::started, c.kept)), 0);
        for (const DentalPlane plane : {DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal})
            if (plane != c.kept) {
                // Counts only the entries before the first paint, so a slice started between two
                // paints would fail here.
                EXPECT_EQ(std::count(log.begin(), firstPaint, std::pair(Step::started, plane)), 1)
                    << "a new slice is started before the panes are painted";
                EXPECT_EQ(std::ranges::count(log, std::pair(Step::drawn, plane)), 1);
            }
        EXPECT_EQ(std::ranges::count(log, std::pair(Step::drawn, c.kept)), 0) << "the kept still is not drawn again";
        const QSize keptSize = grid.gridPane(c.kept)->size();
        int area = 0;
        // The rectangles of a QRegion do not overlap, so their areas add up without counting a
        // pixel twice.
        for (const QRect& rect : painted.regions[c.kept])
            area += rect.width() * rect.height();
        EXPECT_GT(area, 0);
        // For a pane of 500 x 400 the bound is 50,000 of its 200,000 square points; a full repaint
        // would be four times too much.
        EXPECT_LT(area, keptSize.width() * keptSize.height() / 4) << "only the moved lines of the kept pane are repainted";
    }
}

TEST(PaneGrid, TheRevealRunsOncePerWorkspace)
{
    // The fixture starts with the panes already revealed.
    GridFixture f(true);
    EXPECT_TRUE(f.revealed);
    GridFixture fresh(true);
    // The constructor has already shown the grid, so the flag is cleared afterwards, and hiding
    // and showing again gives the grid a new show to react to.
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
    // With 3-D available, volume3D toggles to panorama and both other choices toggle to volume3D.
    // With it disabled, a stored volume3D shows as the panorama, without a symbol or a toggle
    // target.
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
    // With true the slab is 1.5 mm whatever the 25 passed in; with false the given thickness comes
    // back unchanged.
    EXPECT_DOUBLE_EQ(FourthPaneChoice::panoramaSlabMM(true, 25), 1.5);
    EXPECT_DOUBLE_EQ(FourthPaneChoice::panoramaSlabMM(false, 25), 25);

    FourthPaneSwitch chip;
    std::vector<FourthPane> stored;
    chip.onToggle = [&stored](FourthPane p) { stored.push_back(p); };
    // From implantAxis the press stores volume3D, the toggle target of the third row above. The
    // second press has no target, so the callback does not run and the list keeps one entry.
    chip.setChoice({FourthPane::implantAxis, false});
    chip.trigger();
    chip.setChoice({FourthPane::volume3D, true});
    chip.trigger();
    EXPECT_EQ(stored, std::vector<FourthPane>{FourthPane::volume3D}) << "a press with 3-D off changes nothing";
}

} // namespace
} // namespace quor::workspace
