// SPDX-License-Identifier: LicenseRef-Quor
#include "DentalViewFixture.h"

#include "AirwayTestProfile.h"
#include "desktop/GpuContext.h"
#include "desktop/SlicePanePath.h"
#include "WorkspaceTestVolume.h"
#include "workspace/actions/PaneNavigation.h"
#include "workspace/panes/DentalEventCatcherView.h"
#include "workspace/model/DentalViewModel.h"
#include "workspace/screen/DentalViewPanes.h"
#include "workspace/panes/FourthPaneView.h"
#include "workspace/panes/OrthoPane.h"
#include "workspace/panes/PaneGrid.h"
#include "workspace/panes/PaneHitTargets.h"
#include "workspace/panes/PanoramaPane.h"
#include "workspace/bars/ToolbarState.h"
#include "ui/CoachmarkOverlay.h"

#include <QtCore/QVariantAnimation>
#include <QtOpenGLWidgets/QOpenGLWidget>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

namespace quor::workspace::test {
namespace {

// Handling one event can post others, such as a layout request followed by a repaint, so a single
// round may not be enough. The rounds do not wait for timers or other threads; tests that depend
// on those use waitUntil.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

/// The pane's picture once two grabs apart in time agree: the GPU pane presents its frames
/// from its own thread, and a CPU still can land after the grid's reveal.
QImage settledPicture(OrthoPane& pane)
{
    // Both grabs are converted to the same format, so the comparison below is about the colours
    // and not about how the pane stored its picture.
    QImage last = pane.grabPane().convertToFormat(QImage::Format_RGB32);
    waitUntil([&] {
        QTest::qWait(60);
        // Each round compares with the grab before it, not with the first one, so a picture that
        // is still changing keeps the wait going. The new grab is moved into last only after the
        // comparison.
        QImage next = pane.grabPane().convertToFormat(QImage::Format_RGB32);
        const bool same = next == last;
        last = std::move(next);
        return same;
    });
    return last;
}

/// Notes when a slice pane reports its slice on screen (panes are polished before they paint).
struct SliceWatch final : QObject {
    // The flag is shared because the connected lambda keeps a copy of its own and the test reads
    // it as well. The tests pass in the fixture's slicePainted.
    std::shared_ptr<std::atomic<bool>> painted;
    // Installed on the application, the filter sees panes the test has no pointer to, including
    // those created later. Connecting at the polish event puts the connection in place before the
    // first paint. It returns false so that every event still reaches its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (auto* pane = qobject_cast<OrthoPane*>(watched); pane && event->type() == QEvent::Polish)
            connect(pane, &OrthoPane::slicePainted, this, [flag = painted] { *flag = true; });
        return false;
    }
};

// The sizes take a round trip: the grid lays out the panes, each pane reports its size to the
// model, and the scale in its inputs depends on that size. The events therefore have to be
// processed before anything is read.
TEST_F(DentalViewFixture, ThePaneGridShowsTheThreePlanesAndReportsTheirSizes)
{
    installDentalPaneGrid();
    DentalView& screen = openLoaded("A");
    screen.show();
    settle();
    auto* grid = screen.findChild<PaneGrid*>();
    ASSERT_NE(grid, nullptr);
    for (const DentalPlane plane : {DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal}) {
        OrthoPane* pane = grid->gridPane(plane);
        ASSERT_NE(pane, nullptr);
        // The presence of the key is asserted first, because the lookup in the next line needs it.
        ASSERT_TRUE(screen.vm().paneSizes().contains(plane)) << "the pane reported its size";
        EXPECT_EQ(screen.vm().paneSizes().at(plane), QSizeF(pane->size()));
        EXPECT_GT(pane->inputs().pixelMMperPt, 0.0);
        EXPECT_EQ(pane->inputs().lines.size(), 2u);
    }
    EXPECT_EQ(grid->gridPane(DentalPlane::sagittal)->inputs().title, "Sagittal");
}

TEST_F(DentalViewFixture, AtTheDefaultSizeTheToolbarCoversNoRotateHandle)
{
    installDentalPaneGrid();
    DentalView& screen = openLoaded("A");
    screen.resize(1200, 800);
    screen.show();
    // Without this wait the set of toolbar frames could still be empty, and then no handle would
    // count as covered whatever its position.
    EXPECT_TRUE(waitUntil([&] { return screen.mprToolbarFrames().contains(1); }));
    settle();
    // The handle is treated as a square of 14 points around its centre: a handle at (100, 50)
    // covers (93, 43) to (107, 57). Handle positions are relative to the pane and toolbar frames
    // to the screen, so the square is moved into screen coordinates before the comparison.
    const auto covered = [&](const OrthoPane& pane, const QPointF& handle) {
        QRectF circle(handle - QPointF(7, 7), QSizeF(14, 14));
        circle.translate(pane.mapTo(&screen, QPoint(0, 0)));
        for (const auto& [key, frame] : screen.mprToolbarFrames())
            if (frame.intersects(circle))
                return true;
        return false;
    };
    // Counts the handles that would be covered if nothing moved them. It guards the test itself:
    // with a count of 0 the checks on the real positions would pass without proving anything.
    int pulledIn = 0;
    // findChildren also returns hidden panes, whose geometry says nothing about what the user
    // sees.
    for (const OrthoPane* pane : screen.findChildren<OrthoPane*>()) {
        if (!pane->isVisible())
            continue;
        // targets() holds the positions the pane really uses, while rotateHandles below computes
        // them at full reach from the same inputs and geometry.
        for (const HandleHit& handle : pane->targets().handles)
            EXPECT_FALSE(covered(*pane, handle.position));
        // At their full reach some handles would lie under the toolbar.
        for (const HandleHit& handle : PaneHitTargets::rotateHandles(pane->inputs(), pane->paneGeometry()))
            pulledIn += covered(*pane, handle.position) ? 1 : 0;
    }
    EXPECT_GT(pulledIn, 0) << "the screen no longer puts handles under the toolbar: the check shows nothing";
}

// Two cases are compared: a shown screen, whose upload must come after the first painted slice,
// and a screen never shown, which would wait forever if it followed the same rule.
TEST_F(DentalViewFixture, TheGpuUploadStartsAfterTheFirstSliceIsPaintedAndAtOnceWhenHidden)
{
    installDentalPaneGrid();
    // Panes that show a slice: a volume with voxels.
    volumes["A"] = *testVolume(40, 40, 40, {0.5, 0.5, 0.5}, [](int x, int y, int z) {
        // The values rise along all three axes, from 900 at the origin to 900 + 390 + 195 + 39 =
        // 1524 in the far corner, so no slice is uniform.
        return static_cast<std::uint16_t>(900 + 10 * x + 5 * y + z);
    });
    // The filter goes in before the view is built, so no pane can be polished unnoticed.
    SliceWatch watch;
    watch.painted = slicePainted;
    QApplication::instance()->installEventFilter(&watch);

    work.release("A");
    view = std::make_unique<DentalView>(byID.at("A"), *store, &undo, &defaults);
    view->resize(900, 700);
    view->show();
    // The upload is asynchronous, so the test waits for the counter first. Only then do the flag
    // and the order counter have a meaning.
    ASSERT_TRUE(waitUntil([&] { return *uploads == 1; }));
    EXPECT_TRUE(*slicePainted);
    EXPECT_EQ(*uploadAfterPaint, 1) << "the upload was asked for only after a pane showed its slice";

    // A hidden screen paints nothing: its upload is not held back.
    *slicePainted = false;
    // This screen is opened but show() is not called. The count reaches 2 while the flag cleared
    // above stays false, so the upload cannot have waited for a paint.
    openLoaded("B");
    ASSERT_TRUE(waitUntil([&] { return *uploads == 2; }));
    EXPECT_FALSE(*slicePainted);
    QApplication::instance()->removeEventFilter(&watch);
}

// The checks run inside the volumeChanged emission itself. Looking after the wait would be too
// late, since by then the event loop could have shown and laid out the panes in a later turn.
TEST_F(DentalViewFixture, TheSlicePanesAreShownAndTakeTheirSizedInputsInTheTurnTheVolumeArrives)
{
    installDentalPaneGrid();
    volumes["A"] = *testVolume(40, 40, 40, {0.5, 0.5, 0.5}, [](int x, int y, int z) {
        return static_cast<std::uint16_t>(900 + 10 * x + 5 * y + z);
    });
    work.release("A");
    view = std::make_unique<DentalView>(byID.at("A"), *store, &undo, &defaults);
    view->resize(900, 700);
    // Connected after the screen's own handler, this runs in the same emission: before any
    // later turn of the event loop could show or lay out the new panes.
    bool arrived = false;
    bool gridShown = false;
    std::vector<std::string> unsized; // panes hidden, unlaid or with inputs for another size
    // Qt calls directly connected slots in the order of their connection, so the screen has
    // already handled the volume when this lambda runs.
    QObject::connect(&view->vm(), &DentalViewModel::volumeChanged, view.get(),
                     [&](const std::shared_ptr<const volume::Volume>& volume) {
                         // The signal can also carry a null volume. There is nothing to lay out
                         // then, and fitScale below needs a volume.
                         if (!volume)
                             return;
                         arrived = true;
                         auto* grid = view->findChild<PaneGrid*>();
                         gridShown = grid && grid->isVisible();
                         for (const DentalPlane plane : {DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal}) {
                             OrthoPane* pane = grid ? grid->gridPane(plane) : nullptr;
                             // A child widget that was never laid out is 100 wide by Qt's default,
                             // hence the lower bound. The scale is recomputed from the pane's
                             // present size: inputs built for an earlier size would hold another
                             // value, so agreement within 1e-9 shows they belong to this one.
                             const bool sized = pane && pane->isVisible() && pane->width() > 100 &&
                                                std::abs(pane->inputs().pixelMMperPt -
                                                         PaneNavigation::fitScale(*volume, plane, pane->width(),
                                                                                  pane->height())) < 1e-9;
                             if (!sized)
                                 unsized.push_back(plane == DentalPlane::axial      ? "axial"
                                                   : plane == DentalPlane::sagittal ? "sagittal"
                                                                                    : "coronal");
                         }
                     });
    view->show();
    // The results below are gathered in the lambda and judged here. If the volume never came, an
    // empty list of unsized panes would look like success, so the arrival is asserted first.
    ASSERT_TRUE(waitUntil([&] { return arrived; }));
    EXPECT_TRUE(gridShown);
    EXPECT_TRUE(unsized.empty()) << unsized.size() << " panes would draw their first slice a turn later, first "
                                 << (unsized.empty() ? std::string() : unsized.front());
}

/// Sets QUOR_SLICE_PANES and the renderer name the pane choice reads for its lifetime.
class SlicePaneChoice {
public:
    // The member initializer of m_saved runs before this body, so the old value is read before it
    // is overwritten. A null setting removes the variable, which keeps a value from the
    // surrounding environment out of the test.
    SlicePaneChoice(const char* renderer, const char* setting)
    {
        desktop::setRendererNameForTesting(std::string(renderer));
        if (setting)
            qputenv("QUOR_SLICE_PANES", setting);
        else
            qunsetenv("QUOR_SLICE_PANES");
    }
    // qgetenv returns a null array for an unset variable and an empty, non-null one for a variable
    // set to nothing. Testing isNull restores either state as it was.
    ~SlicePaneChoice()
    {
        desktop::setRendererNameForTesting(std::nullopt);
        if (m_saved.isNull())
            qunsetenv("QUOR_SLICE_PANES");
        else
            qputenv("QUOR_SLICE_PANES", m_saved);
    }
    // A copy would restore the environment a second time, at the end of its own life, so copying
    // is ruled out.
    SlicePaneChoice(const SlicePaneChoice&) = delete;
    SlicePaneChoice& operator=(const SlicePaneChoice&) = delete;

private:
    QByteArray m_saved = qgetenv("QUOR_SLICE_PANES");
};

TEST_F(DentalViewFixture, OnASoftwareRendererTheSlicePanesDrawTheGpuPictureOnTheCpuWithoutAGlWidget)
{
    // The test compares with a picture drawn by the GPU, so it needs a real context. Normally it
    // is skipped without one; where QUOR_REQUIRE_GPU is set, the expectation records a failure
    // first, so a lost GPU does not go unnoticed.
    if (!desktop::GpuContext::shared()) {
        EXPECT_EQ(std::getenv("QUOR_REQUIRE_GPU"), nullptr) << "no OpenGL 4.5 context although QUOR_REQUIRE_GPU is set";
        GTEST_SKIP() << "no GPU context";
    }
    installDentalPaneGrid();
    *realTextures = true;
    // The gradient runs from 100 to 100 + 312 + 156 + 78 = 646. A slice drawn mirrored or shifted
    // by one of the two paths would therefore show up in the comparison of pixels.
    volumes["A"] = *testVolume(40, 40, 40, {0.5, 0.5, 0.5}, [](int x, int y, int z) {
        return static_cast<std::uint16_t>(100 + 8 * x + 4 * y + 2 * z);
    });
    struct Case {
        const char* renderer;
        const char* setting; ///< QUOR_SLICE_PANES, or unset
        bool gpu;
    };
    // The first two cases leave the setting unset and let the renderer name decide. The third
    // repeats the software name with the setting "gpu", which has to win over the name.
    const Case cases[] = {
        // The names the choice knows are checked in the desktop tests; here, that the screen follows it.
        {"llvmpipe (LLVM 15.0.7, 256 bits)", nullptr, false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", nullptr, true},
        {"llvmpipe (LLVM 15.0.7, 256 bits)", "gpu", true},
    };
    // Indexed by the gpu flag of the case. The last two cases both write the second entry, so the
    // final comparison uses the GPU picture taken under the software name with the explicit
    // setting.
    std::optional<QImage> pictures[2]; // the axial pane drawn on the CPU, on the GPU
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.renderer) + " / " + (c.setting ? c.setting : "unset"));
        // Created before the screen, because the panes read the choice when they are made, and
        // destroyed at the end of each round, so no case inherits the settings of the one before.
        const SlicePaneChoice choice(c.renderer, c.setting);
        DentalView& screen = openLoaded("A");
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return screen.vm().volumeTex() != nullptr; }));
        auto* grid = screen.findChild<PaneGrid*>();
        ASSERT_NE(grid, nullptr);
        // The grid reveals its panes in animations: the picture is taken at their final size.
        ASSERT_TRUE(waitUntil([&] { return grid->findChildren<QVariantAnimation*>().isEmpty(); }));
        settle();
        for (const DentalPlane plane : {DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal}) {
            OrthoPane* pane = grid->gridPane(plane);
            // The two facts must go together. A pane on the CPU path must not even contain a GL
            // widget, while a pane on the GPU path has to have one.
            EXPECT_EQ(pane->usesLiveDrawing(), c.gpu);
            EXPECT_EQ(pane->findChildren<QOpenGLWidget*>().isEmpty(), !c.gpu);
            if (!c.gpu) {
                EXPECT_TRUE(pane->stillImage().has_value()) << "the CPU drew the slice";
            }
        }
        OrthoPane* axial = grid->gridPane(DentalPlane::axial);
        pictures[c.gpu ? 1 : 0] = settledPicture(*axial);
    }
    ASSERT_TRUE(pictures[0] && pictures[1]);
    // Pixels are compared by coordinates, which only makes sense when both pictures have the same
    // size.
    ASSERT_EQ(pictures[0]->size(), pictures[1]->size());
    // The lower middle of the pane: the slice inside the volume (the GPU blends its faces with
    // the border) and the vertical cross line. The top handle is left out: it keeps clear of the
    // orientation chip, whose placement settles a frame apart on either path.
    int largest = 0;
    // For a picture of 400 by 400 the loops cover y from 220 to 319 and x from 100 to 299.
    const QSize size = pictures[0]->size();
    for (int y = size.height() * 11 / 20; y < size.height() * 4 / 5; ++y)
        for (int x = size.width() / 4; x < size.width() * 3 / 4; ++x)
            largest = std::max(largest, std::abs(qGray(pictures[0]->pixel(x, y)) - qGray(pictures[1]->pixel(x, y))));
    // The two paths round on their own, so a difference of up to 3 of 255 grey levels is accepted.
    // The largest single difference counts, not an average that could hide a misplaced line.
    EXPECT_LE(largest, 3);
    // Two blank pictures would agree perfectly. One pixel of the CPU picture, above the compared
    // area, has to be a real grey to rule that out.
    const int grey = qGray(pictures[0]->pixel(size.width() / 3, size.height() / 3));
    EXPECT_GT(grey, 0) << "the slice is not black";
    EXPECT_LT(grey, 255) << "the slice is not white";
}

// With a software renderer the panes and the panorama need no texture, so the upload can be put
// off until a 3-D view asks for it. With a hardware renderer it must happen even while the
// panorama is shown.
TEST_F(DentalViewFixture, OnASoftwareRendererTheUploadWaitsUntilTheFourthPaneShowsThe3DView)
{
    installDentalPaneGrid();
    // The choice of the fourth pane is stored before the screen is opened, so the screen starts
    // with the panorama and there is no moment with a 3-D view that could trigger the upload
    // early.
    defaults.setValue(QStringLiteral("dentalFourthPane"), QStringLiteral("panorama"));
    struct Case {
        const char* series;
        const char* renderer;
        bool waits;
    };
    // Each case has its own series and thus its own volume, so the second does not build on what
    // the first one loaded.
    for (const Case c : {Case{"A", "NVIDIA GeForce RTX 3060/PCIe/SSE2", false}, Case{"B", "llvmpipe (LLVM 15.0.7)", true}}) {
        SCOPED_TRACE(c.renderer);
        volumes[c.series] = *testVolume(40, 40, 40, {0.5, 0.5, 0.5}, [](int x, int y, int z) {
            return static_cast<std::uint16_t>(900 + 10 * x + 5 * y + z);
        });
        const SlicePaneChoice choice(c.renderer, nullptr);
        // The counter runs on across the cases, so each one compares with its value at the start
        // of the round.
        const int before = *uploads;
        DentalView& screen = openLoaded(c.series);
        screen.show();
        ASSERT_EQ(screen.fourthPane(), FourthPane::panorama);
        if (!c.waits) {
            EXPECT_TRUE(waitUntil([&] { return *uploads == before + 1; }));
            continue;
        }
        // The panes and the panorama draw on the CPU meanwhile; three times as long as the
        // screen waits for a first slice before it would upload anyway.
        QTest::qWait(1500);
        // That nothing happens cannot be polled for, so this check comes after a fixed delay.
        // Checking straight after show() would pass even if the upload were merely late.
        EXPECT_EQ(*uploads, before) << "no texture is made while no 3-D view is shown";
        EXPECT_TRUE(screen.textureWaitsFor3D());
        // Switching the pane is the only change between the two checks, so the upload that follows
        // is due to the 3-D view.
        screen.setFourthPane(FourthPane::volume3D);
        EXPECT_TRUE(waitUntil([&] { return *uploads == before + 1; })) << "the 3-D view asked for it";
        EXPECT_FALSE(screen.textureWaitsFor3D());
    }
}

TEST_F(DentalViewFixture, TheTourIsLaidOverThePanesOnceTheirFirstSliceIsPainted)
{
    installDentalPaneGrid();
    volumes["A"] = *testVolume(40, 40, 40, {0.5, 0.5, 0.5}, [](int x, int y, int z) {
        return static_cast<std::uint16_t>(900 + 10 * x + 5 * y + z);
    });
    SliceWatch watch;
    watch.painted = slicePainted;
    QApplication::instance()->installEventFilter(&watch);

    work.release("A");
    view = std::make_unique<DentalView>(byID.at("A"), *store, &undo, &defaults);
    view->resize(900, 700);
    // The optional keeps three outcomes apart: empty if the tour never started, false if it
    // started before a slice was painted, and true for the right order.
    std::optional<bool> paintedWhenTourStarted;
    // Connected before show(), so the start of the tour cannot be missed. The flag is read inside
    // the signal, because after the wait a slice could have been painted in the meantime.
    QObject::connect(view.get(), &DentalView::coachActiveChanged, [&](bool active) {
        if (active)
            paintedWhenTourStarted = *slicePainted;
    });
    view->show();
    // The flag is a snapshot from the start of the tour, so this wait only has to see the tour
    // begin and cannot alter the result.
    ASSERT_TRUE(waitUntil([&] { return view->coachActive(); }));
    EXPECT_EQ(paintedWhenTourStarted, true);
    EXPECT_NE(view->findChild<ui::CoachmarkOverlay*>(), nullptr);
    QApplication::instance()->removeEventFilter(&watch);
}

TEST_F(DentalViewFixture, AClickOnAPaneMovesTheCrosshairAndTheFocusButtonEnlargesIt)
{
    installDentalPaneGrid();
    DentalView& screen = openLoaded("A");
    screen.show();
    settle();
    auto* grid = screen.findChild<PaneGrid*>();
    ASSERT_NE(grid, nullptr);
    OrthoPane* axial = grid->gridPane(DentalPlane::axial);
    const core::Vec3 before = screen.vm().crosshairMM();
    // The point lies a quarter of the way across the pane and halfway down. In a pane 400 wide
    // that is x = 100, and the crosshair, which the inputs give as a fraction of the pane, has to
    // end near 0.25.
    const QPointF target(axial->width() * 0.25, axial->height() * 0.5);
    DentalEventCatcher& catcher = axial->catcherView()->catcher();
    // Press and release at the same point make a click; with movement in between it could be taken
    // for a drag.
    catcher.mouseDown({target, target, {}, {}, 1});
    catcher.mouseUp({target, target, {}, {}, 1});
    // A long jump of the crosshair is animated.
    EXPECT_TRUE(waitUntil([&] { return std::abs(axial->inputs().crosshair.x() - 0.25) < 0.02; }));
    // The click goes from the catcher to the model and comes back to the pane through new inputs.
    // Both ends are checked, since a pane that moved only its own line would pass the other test.
    EXPECT_NE(screen.vm().crosshairMM(), before);
    EXPECT_NEAR(axial->inputs().crosshair.x(), 0.25, 0.02) << "the pane follows the model";

    axial->inputs().onToggleFocus();
    settle();
    EXPECT_EQ(screen.vm().focusedPlane(), DentalPlane::axial);
    ASSERT_NE(grid->enlargedPane(), nullptr);
    EXPECT_TRUE(grid->enlargedPane()->inputs().isFocused);
    // The focus is ended through the enlarged pane's own callback, which is the one a user can
    // reach in that state. The same callback switches the focus on and off.
    grid->enlargedPane()->inputs().onToggleFocus();
    settle();
    EXPECT_FALSE(screen.vm().focusedPlane().has_value());
}

TEST_F(DentalViewFixture, TheShownAirwayReachesThePanesAndItsGripsMoveTheBoundary)
{
    installDentalPaneGrid();
    DentalView& screen = openLoaded("A");
    screen.show();
    settle();
    auto* grid = screen.findChild<PaneGrid*>();
    ASSERT_NE(grid, nullptr);
    OrthoPane* sagittal = grid->gridPane(DentalPlane::sagittal);
    // With no airway set the pointer is null, so a pane can test the pointer alone and needs no
    // separate flag.
    EXPECT_EQ(sagittal->inputs().airway, nullptr);

    screen.setAirway(std::make_shared<const anatomy::AirwayAnalysis::Outcome>(
        anatomy::AirwayAnalysis::Outcome{anatomy::AirwayAnalysis::Outcome::Kind::measured, testing::tubeProfile()}));
    settle();
    // Two conditions must hold before a pane gets the airway: there is a measured profile, and it
    // is switched on. This is the state with only the first.
    EXPECT_EQ(sagittal->inputs().airway, nullptr) << "measured but not shown";
    screen.setAirwayShown(true);
    settle();
    ASSERT_TRUE(sagittal->inputs().airway != nullptr);
    // The panes and the toolbar share the screen's outcome; its voxel mask is never copied.
    EXPECT_EQ(sagittal->inputs().airway.get(), &*screen.airway()->profile);
    EXPECT_EQ(screen.toolbarState().airway, screen.airway());
    ASSERT_TRUE(sagittal->inputs().onAirwayBoundaryDrag);
    // The first argument picks the boundary, true for the upper one. The position 40.2 becomes the
    // whole number 40, and the lower boundary keeps its value of 10.
    sagittal->inputs().onAirwayBoundaryDrag(true, {50, 50, 40.2});
    settle();
    // The outcome was handed over as const, so the drag leads to a new one. Everything is
    // therefore read again from the screen and the pane, and no pointer from before the drag is
    // reused.
    ASSERT_TRUE(screen.airway() && screen.airway()->profile);
    EXPECT_EQ(screen.airway()->profile->top, 40) << "the upper boundary follows the grip";
    EXPECT_EQ(screen.airway()->profile->bottom, 10);
    ASSERT_TRUE(sagittal->inputs().airway != nullptr);
    EXPECT_EQ(sagittal->inputs().airway->top, 40) << "and the pane redraws with it";
}

// The comparisons are between addresses, not contents: equal lists at different addresses would
// mean each pane holds a copy.
TEST_F(DentalViewFixture, ThePanesShareTheScreensToothLabelsAndSectionsInsteadOfCopyingThem)
{
    installDentalPaneGrid();
    DentalView& screen = openLoaded("A");
    screen.show();
    settle();
    auto* grid = screen.findChild<PaneGrid*>();
    ASSERT_NE(grid, nullptr);
    teeth::ToothLabel label;
    label.id = core::Uuid::random();
    label.fdi = 36;
    label.centroidMM = {10, 10, 10};
    screen.setToothLabels({label});
    // The sections are keyed by the id of the label, which ties a section to its tooth even when
    // the label's number changes.
    screen.setToothSections({{label.id, teeth::ToothSection::fromPoints({{9, 9, 9}, {11, 11, 11}})}});
    settle();
    for (const DentalPlane plane : {DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal}) {
        const OrthoPaneInputs& in = grid->gridPane(plane)->inputs();
        EXPECT_EQ(in.toothLabels.get(), &screen.toothLabels()) << "the screen's own list, not a copy";
        EXPECT_EQ(in.toothSections.get(), &screen.toothSections());
    }
    // A change replaces the shared value; the panes follow and the old one is left intact.
    const auto before = screen.sharedToothLabels();
    // The local label is changed and set again under the same id. The old list, kept alive by the
    // pointer above, must still say 36 while the panes say 46; an edit in place would turn both
    // into 46.
    label.fdi = 46;
    screen.setToothLabels({label});
    settle();
    EXPECT_EQ(before->front().fdi, 36);
    // The inputs are fetched again after the change, so the check does not rest on a reference
    // taken before the panes were updated.
    const OrthoPaneInputs& axial = grid->gridPane(DentalPlane::axial)->inputs();
    ASSERT_TRUE(axial.toothLabels);
    EXPECT_EQ(axial.toothLabels.get(), &screen.toothLabels());
    EXPECT_EQ(axial.toothLabels->front().fdi, 46);
}

TEST_F(DentalViewFixture, ThePanoramaGetsOnlyFinishedCanals)
{
    installDentalPaneGrid();
    DentalView& screen = openLoaded("A");
    screen.setFourthPane(FourthPane::panorama);
    screen.show();
    settle();
    // The two other canals are copies of this one that differ in id and in one property: one is
    // not finalized, the other has a single point. Each is thus left out for a reason of its own.
    planning::NerveCanal done;
    done.id = core::Uuid::random();
    done.pointsMM = {{10, 20, 5}, {30, 20, 5}};
    done.isFinalized = true;
    planning::NerveCanal tracing = done;
    tracing.id = core::Uuid::random();
    tracing.isFinalized = false;
    planning::NerveCanal single = done;
    single.id = core::Uuid::random();
    single.pointsMM.resize(1);
    // The canal that should pass stands in the middle, so taking simply the first or the last one
    // would fail.
    screen.vm().setNerveCanals({tracing, done, single});
    settle();
    auto* fourth = screen.findChild<FourthPaneView*>();
    ASSERT_NE(fourth, nullptr);
    const auto& canals = fourth->panorama().inputs().canals;
    ASSERT_EQ(canals.size(), 1u);
    EXPECT_EQ(canals.front().id, done.id);
}

/// The screen with its pane grid shown; the axial grid pane.
class PaneWiringFixture : public DentalViewFixture {
protected:
    // The returned pane belongs to the grid, so the reference holds only as long as the screen
    // does. The check inside uses EXPECT because a gtest ASSERT cannot be used in a function that
    // returns a value.
    OrthoPane& openAxial()
    {
        installDentalPaneGrid();
        screen = &openLoaded("A");
        screen->show();
        settle();
        auto* grid = screen->findChild<PaneGrid*>();
        EXPECT_NE(grid, nullptr);
        return *grid->gridPane(DentalPlane::axial);
    }

    // Null until openAxial is called and not owned here, so each test has to call openAxial before
    // it uses the pointer.
    DentalView* screen = nullptr;
};

// The pane has one set of implant callbacks for both tools, and the active tool decides which kind
// of object they act on. The test uses the same callbacks throughout and changes only the tool.
TEST_F(PaneWiringFixture, WithTheMiniscrewToolThePaneCallbacksEditScrewsNotImplants)
{
    OrthoPane& axial = openAxial();
    screen->setTool(planning::MeasurementTool::miniscrew);
    settle();
    // Placing a screw takes two clicks: the first sets the entry, the second completes the screw.
    // Events are processed in between so that the second click goes through inputs built after the
    // first.
    axial.inputs().onImplantCreate({0.4, 0.5});
    settle();
    ASSERT_TRUE(screen->vm().miniscrewEntryMM().has_value()) << "the first click is the entry";
    axial.inputs().onImplantCreate({0.6, 0.5});
    settle();
    ASSERT_EQ(screen->vm().miniscrews().size(), 1u);
    EXPECT_TRUE(screen->vm().implants().empty());
    const planning::OrthodonticMiniscrew placed = screen->vm().miniscrews().front();
    EXPECT_EQ(undo.text(undo.count() - 1), QStringLiteral("Поставить минивинт"));

    // Placing a screw may leave it selected, so the selection is cleared first; otherwise the
    // check would pass without the callback doing anything.
    screen->vm().setSelectedMiniscrewID(std::nullopt);
    axial.inputs().onImplantSelect(placed.id);
    EXPECT_EQ(screen->vm().selectedMiniscrewID(), placed.id);
    EXPECT_FALSE(screen->selectedImplantID().has_value());

    const int steps = undo.count();
    const double mmPerPt = axial.inputs().pixelMMperPt; // what this build's callbacks captured
    // Each call brings the movement since the last one, in points. Two calls of 4 make 8 points,
    // which at 0.1 mm per point would be 0.8 mm. The sum must arrive in full although the undo
    // step is written only at the end.
    axial.inputs().onImplantBodyDrag(placed.id, 4, 0);
    axial.inputs().onImplantBodyDrag(placed.id, 4, 0);
    axial.inputs().onImplantDragEnd();
    settle();
    const planning::OrthodonticMiniscrew moved = screen->vm().miniscrews().front();
    EXPECT_NEAR(moved.entryMM.x - placed.entryMM.x, 8 * mmPerPt, 1e-9);
    ASSERT_EQ(undo.count(), steps + 1) << "one step for the whole drag";
    EXPECT_EQ(undo.text(steps), QStringLiteral("Изменить минивинт"));
    undo.undo();
    // The whole screw is compared, not just its entry, so a drag that altered another property and
    // failed to restore it would be found.
    EXPECT_EQ(screen->vm().miniscrews().front(), placed);

    // The id still belongs to the screw, yet under the implant tool it lands in the implant
    // selection. The callback does not look up what kind of object the id names.
    screen->setTool(planning::MeasurementTool::implant);
    settle();
    axial.inputs().onImplantSelect(placed.id);
    EXPECT_EQ(screen->selectedImplantID(), placed.id) << "the active tool decides, not the object";
}

TEST_F(PaneWiringFixture, ACommandClickDeletionIsOneUndoStepThatBringsTheMeasurementBack)
{
    OrthoPane& axial = openAxial();
    planning::Measurement kept;
    kept.id = core::Uuid::random();
    kept.tool = planning::MeasurementTool::distance;
    kept.points = {{0, 0}, {10, 0}};
    planning::Measurement deleted = kept;
    deleted.id = core::Uuid::random();
    deleted.points = {{0, 5}, {10, 5}};
    screen->setMeasurements({{DentalPlane::axial, {kept, deleted}}});
    // The measurements above have pane points only. The world points are filled in before the
    // reference copy is taken, because undo has to bring back the completed measurement and the
    // comparison covers all of it.
    screen->fillMissingWorldPoints();
    settle();
    // A copy and not a reference, since the deletion changes the list in the model.
    const std::vector<planning::Measurement> before = screen->vm().measurements().at(DentalPlane::axial);

    const int steps = undo.count();
    axial.inputs().onMeasDelete(deleted.id);
    settle();
    ASSERT_EQ(screen->vm().measurements().at(DentalPlane::axial).size(), 1u);
    EXPECT_EQ(screen->vm().measurements().at(DentalPlane::axial)[0].id, kept.id);
    ASSERT_EQ(undo.count(), steps + 1) << "the deletion is an undo step";
    EXPECT_EQ(undo.text(steps), QStringLiteral("Удалить измерение"));
    // Undo is compared with the full list, so the measurement has to return to its old place and
    // with its old contents. The redo then shows that the step works in both directions.
    undo.undo();
    EXPECT_EQ(screen->vm().measurements().at(DentalPlane::axial), before);
    undo.redo();
    EXPECT_EQ(screen->vm().measurements().at(DentalPlane::axial).size(), 1u);
}

TEST_F(PaneWiringFixture, ASettingWrittenElsewhereReachesThePanesAtOnce)
{
    // The Settings window writes the shared defaults itself: nothing in the screen changes.
    OrthoPane& axial = openAxial();
    ASSERT_FALSE(axial.inputs().huProbeEnabled);
    // The value is written straight to the store and no setter of the screen is called, so the
    // panes can only learn of it by being told that the store changed.
    defaults.setValue(QStringLiteral("huProbeEnabled"), true);
    settle();
    EXPECT_TRUE(axial.inputs().huProbeEnabled) << "the probe shows without another change";
    // Removing the key is a change too: the panes have to fall back to the default, which is off.
    defaults.remove(QStringLiteral("huProbeEnabled"));
    settle();
    EXPECT_FALSE(axial.inputs().huProbeEnabled);
}

// The first movement of a drag stores the state to undo to, and the end of the drag uses it up. If
// the end never comes and the snapshot stays, the next drag would adopt it, and a single undo
// would take back both drags.
TEST_F(PaneWiringFixture, ADragThatNeverEndedLeavesNoSnapshotForTheNextGesturesUndo)
{
    OrthoPane& axial = openAxial();
    screen->setTool(planning::MeasurementTool::implant);
    settle();
    axial.inputs().onImplantCreate({0.5, 0.5});
    settle();
    ASSERT_EQ(screen->vm().implants().size(), 1u);
    const core::Uuid id = screen->vm().implants().front().id;
    auto* catcher = axial.findChild<DentalEventCatcherView*>();
    ASSERT_NE(catcher, nullptr);
    screen->setTool(planning::MeasurementTool::pan); // the real presses below only pan
    settle();
    // Moves the implant without ending the drag, so a snapshot is left open after each call.
    const auto dragBy = [&](double dx) {
        axial.inputs().onImplantBodyDrag(id, dx, 0);
        settle();
    };

    // A drag whose end never came, then a new press on the pane.
    dragBy(4);
    ASSERT_TRUE(screen->vm().dragUndoSnapshot.has_value());
    // Real mouse events are sent to the catcher here, because the cleanup hangs on the press
    // itself and calling a pane callback would bypass it.
    QTest::mousePress(catcher, Qt::LeftButton, {}, catcher->rect().center());
    EXPECT_FALSE(screen->vm().dragUndoSnapshot.has_value()) << "a new press starts clean";
    QTest::mouseRelease(catcher, Qt::LeftButton, {}, catcher->rect().center());
    settle();

    // The pane hidden in the middle of a drag.
    QTest::mousePress(catcher, Qt::LeftButton, {}, catcher->rect().center());
    dragBy(4);
    ASSERT_TRUE(screen->vm().dragUndoSnapshot.has_value());
    // The pane is hidden with the button still down and no release is sent, so hiding has to do
    // the cleanup by itself.
    axial.hide();
    EXPECT_FALSE(screen->vm().dragUndoSnapshot.has_value()) << "hidden mid-drag";
    axial.show();
    settle();

    // The next whole drag undoes to where it began, not to where the first one did.
    const core::Vec3 before = screen->vm().implants().front().centerMM;
    dragBy(4);
    // By now the implant has moved three times, and only this last drag is ended. The undo must
    // take back its 4 points alone; a snapshot from an earlier drag would put the implant beyond
    // the expected position.
    axial.inputs().onImplantDragEnd();
    settle();
    undo.undo();
    EXPECT_EQ(screen->vm().implants().front().centerMM, before);
}

TEST_F(PaneWiringFixture, TheSelectedScrewsAxisGuideReachesThePanesWhileSwitchedOn)
{
    OrthoPane& axial = openAxial();
    // The screw starts at the crosshair, so its entry lies on the slice the axial pane shows, and
    // its direction along x runs within that slice.
    const core::Vec3 c = screen->vm().crosshairMM();
    planning::OrthodonticMiniscrew screw;
    screw.id = core::Uuid::random();
    screw.entryMM = c;
    screw.direction = {1, 0, 0};
    screen->vm().setMiniscrews({screw});
    screen->vm().setSelectedMiniscrewID(screw.id);
    settle();
    EXPECT_FALSE(axial.inputs().miniscrewAxisSection.has_value()) << "the switch is off";
    // The guide needs both the switch and a selected screw. The test goes through switch off with
    // a selection, both on, and switch on without a selection; only the middle state shows it.
    screen->vm().setShowsMiniscrewAxis(true);
    settle();
    ASSERT_TRUE(axial.inputs().miniscrewAxisSection.has_value());
    EXPECT_EQ(axial.inputs().miniscrewAxisSection->entry, screw.entryMM);
    EXPECT_LT(axial.inputs().miniscrewAxisSection->lowerDepth, 0.0) << "reaches before the entry";
    screen->vm().setSelectedMiniscrewID(std::nullopt);
    settle();
    EXPECT_FALSE(axial.inputs().miniscrewAxisSection.has_value());
}

TEST_F(PaneWiringFixture, EachCanalGestureOfAPaneIsOneUndoStep)
{
    OrthoPane& axial = openAxial();
    screen->setTool(planning::MeasurementTool::nerve);
    settle();
    // Both taps must extend the same canal, so the result is one canal with two points and not two
    // canals with one each.
    axial.inputs().onTapMeasurement({0.3, 0.5});
    axial.inputs().onTapMeasurement({0.6, 0.5});
    settle();
    ASSERT_EQ(screen->vm().nerveCanals().size(), 1u);
    const planning::NerveCanal drawn = screen->vm().nerveCanals().front();
    ASSERT_EQ(drawn.pointsMM.size(), 2u);
    EXPECT_EQ(drawn.side, screen->nerveSide());

    const int steps = undo.count();
    // Both calls move point 0, from 0.5 by way of 0.4 to 0.3, without an end in between. Only the
    // end call makes the undo step, which therefore goes back to the start and not to the middle
    // position.
    axial.inputs().onNervePointDrag(drawn.id, 0, {0.3, 0.4});
    axial.inputs().onNervePointDrag(drawn.id, 0, {0.3, 0.3});
    axial.inputs().onNervePointDragEnd();
    settle();
    EXPECT_NE(screen->vm().nerveCanals().front().pointsMM[0], drawn.pointsMM[0]);
    ASSERT_EQ(undo.count(), steps + 1) << "one step for the whole drag";
    EXPECT_EQ(undo.text(steps), QStringLiteral("Переместить точку канала"));
    undo.undo();
    EXPECT_EQ(screen->vm().nerveCanals().front(), drawn);

    axial.inputs().onNerveFinalize();
    EXPECT_TRUE(screen->vm().nerveCanals().front().isFinalized);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Завершить канал"));
    axial.inputs().onNervePointDelete(drawn.id, 1);
    // Deleting point 1 leaves the canal in place with its first point, although a single point no
    // longer makes a line.
    EXPECT_EQ(screen->vm().nerveCanals().front().pointsMM, std::vector<core::Vec3>{drawn.pointsMM[0]});
    EXPECT_EQ(undo.undoText(), QStringLiteral("Удалить точку канала"));
    // The drag raised the count to steps + 1, and undoing it left the count there. Finishing the
    // canal then replaced the undone step, and deleting the point added another, hence steps + 2
    // for three gestures.
    EXPECT_EQ(undo.count(), steps + 2);
}

// A double click arrives as an ordinary first click followed by the reset, so the tool has already
// acted on the first tap. The reset must therefore take that tap back as well as set the zoom to
// 1.
TEST_F(PaneWiringFixture, ADoubleClickTakesBackTheTapItBeganWithThenResetsTheZoom)
{
    OrthoPane& axial = openAxial();
    screen->setTool(planning::MeasurementTool::distance);
    auto zooms = screen->vm().paneZooms();
    zooms[DentalPlane::axial] = 2.0;
    screen->vm().setPaneZooms(zooms);
    settle();
    // The first press marks the state before the tap, which is what the reset returns to. It has
    // to come before the tap, or the new point would be part of that state.
    axial.inputs().onFirstPress();
    axial.inputs().onTapMeasurement({0.3, 0.5});
    ASSERT_TRUE(screen->vm().inProgress().has_value()) << "the first point is down";
    axial.inputs().onResetZoom();
    EXPECT_FALSE(screen->vm().inProgress().has_value()) << "taken back";
    EXPECT_EQ(screen->vm().paneZooms().at(DentalPlane::axial), 1.0);

    axial.inputs().onFirstPress();
    axial.inputs().onTapMeasurement({0.3, 0.5});
    screen->vm().setTool(planning::MeasurementTool::pan); // the model's own setter keeps the point
    // The first reset set the zoom to 1, so it is raised again; without that the last check would
    // prove nothing.
    screen->vm().setPaneZooms(zooms);
    axial.inputs().onResetZoom();
    EXPECT_TRUE(screen->vm().inProgress().has_value()) << "the pan tool takes nothing back";
    EXPECT_EQ(screen->vm().paneZooms().at(DentalPlane::axial), 1.0);
}

TEST_F(PaneWiringFixture, ATapOnAToothBadgeAlignsTheMprOnThatTooth)
{
    OrthoPane& axial = openAxial();
    teeth::ToothLabel label;
    label.id = core::Uuid::random();
    label.fdi = 36;
    label.centroidMM = {10, 10, 5};
    screen->setToothLabels({label});
    settle();
    // The callback is checked before it is called, so a pane without one ends the test here and
    // not in a call to an empty function.
    ASSERT_TRUE(axial.inputs().onToothPick);
    axial.inputs().onToothPick(label.id);
    ASSERT_TRUE(screen->vm().selectedTooth().has_value());
    // The callback passes only the id. That the selection also has the number 36 shows the label
    // was looked up in the screen's list.
    EXPECT_EQ(screen->vm().selectedTooth()->labelID, label.id);
    EXPECT_EQ(screen->vm().selectedTooth()->fdi, 36);
}

} // namespace
} // namespace quor::workspace::test
