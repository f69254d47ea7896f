// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/DentalEventCatcher.h"
#include "workspace/panes/DentalEventCatcherView.h"

#include "FakeFrameLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quor::workspace {
namespace {

using planning::MeasurementTool;
using testing::FakeFrameLink;

/// A catcher over a 200 x 100 image with a log of every callback.
struct Fixture {
    // Not owned: the catcher owns the link, and this pointer is valid as long as the catcher
    // lives. Tests use it to fire frames by hand.
    FakeFrameLink* link = nullptr;
    std::unique_ptr<DentalEventCatcher> catcher;
    std::vector<std::string> log;
    std::vector<QPointF> points;
    // One flat list for all callbacks: scroll, window, pan and body drags append two numbers,
    // magnify and rotate one. Indexes in a test therefore depend on the order of delivery.
    std::vector<double> values;
    std::vector<DentalEventCatcher::Cursor> cursors;
    std::vector<std::optional<MeasurementHit>> measHovers;
    std::vector<std::optional<core::Uuid>> toothHovers;
    // The test's own copy of the inputs. After changing a field a test calls apply() to hand it to
    // the catcher.
    DentalEventCatcher::Inputs in;

    explicit Fixture(MeasurementTool tool = MeasurementTool::pan)
    {
        // The raw pointer has to be taken before the link is moved into the catcher. The callbacks
        // set below capture this, so a Fixture must stay where it was built.
        auto owned = std::make_unique<FakeFrameLink>();
        link = owned.get();
        catcher = std::make_unique<DentalEventCatcher>(std::move(owned));
        catcher->onCursor = [this](DentalEventCatcher::Cursor c) { cursors.push_back(c); };
        // Callbacks for the crosshair and taps get points as fractions of this rectangle: (50, 25)
        // arrives as (0.25, 0.25). The crosshair in its middle is the centre that handle drags
        // turn about.
        in.imageRect = QRectF(0, 0, 200, 100);
        in.crosshairScreen = QPointF(100, 50);
        in.tool = tool;
        in.onScroll = [this](double dx, double dy, bool opt, bool precise) {
            log.push_back(std::string("scroll") + (opt ? " opt" : "") + (precise ? " precise" : ""));
            values.insert(values.end(), {dx, dy});
        };
        in.onSliceStep = [this](int n) { log.push_back("step " + std::to_string(n)); };
        in.onCrosshair = [this](QPointF q) {
            log.push_back("crosshair");
            points.push_back(q);
        };
        in.onTap = [this](QPointF q) {
            log.push_back("tap");
            points.push_back(q);
        };
        in.onWindowDrag = [this](double dx, double dy) {
            log.push_back("window");
            values.insert(values.end(), {dx, dy});
        };
        in.onPanDrag = [this](double dx, double dy) {
            log.push_back("pan");
            values.insert(values.end(), {dx, dy});
        };
        in.onMagnify = [this](double m, QPointF anchor) {
            log.push_back("magnify");
            values.push_back(m);
            points.push_back(anchor);
        };
        in.onResetZoom = [this] { log.push_back("resetZoom"); };
        in.onFirstPress = [this] { log.push_back("firstPress"); };
        in.onHandleRotate = [this](double a) {
            log.push_back("rotate");
            values.push_back(a);
        };
        in.onNervePointDrag = [this](const core::Uuid&, int i, QPointF) {
            log.push_back("nerveDrag " + std::to_string(i));
        };
        in.onNervePointDragEnd = [this] { log.push_back("nerveDragEnd"); };
        in.onNervePointDelete = [this](const core::Uuid&, int i) { log.push_back("nerveDelete " + std::to_string(i)); };
        in.onNerveFinalize = [this] { log.push_back("nerveFinalize"); };
        in.onImplantCreate = [this](QPointF q) {
            log.push_back("implantCreate");
            points.push_back(q);
        };
        in.onImplantSelect = [this](const core::Uuid&) { log.push_back("implantSelect"); };
        in.onImplantBodyDrag = [this](const core::Uuid&, double dx, double dy) {
            log.push_back("bodyDrag");
            values.insert(values.end(), {dx, dy});
        };
        in.onImplantHandleDrag = [this](const core::Uuid&, bool apex, QPointF) {
            log.push_back(apex ? "apexDrag" : "coronalDrag");
        };
        in.onImplantDragEnd = [this] { log.push_back("implantDragEnd"); };
        in.onImplantDelete = [this](const core::Uuid&) { log.push_back("implantDelete"); };
        in.onMeasDelete = [this](const core::Uuid&) { log.push_back("measDelete"); };
        in.onMeasResetLabel = [this](const core::Uuid&) { log.push_back("measResetLabel"); };
        in.onMeasPointDrag = [this](const core::Uuid&, int i, QPointF) {
            log.push_back("measPointDrag " + std::to_string(i));
        };
        in.onMeasLabelDrag = [this](const core::Uuid&, QPointF) { log.push_back("measLabelDrag"); };
        in.onMeasDragEnd = [this] { log.push_back("measDragEnd"); };
        in.onMeasHover = [this](const std::optional<MeasurementHit>& h) { measHovers.push_back(h); };
        in.onToothPick = [this](const core::Uuid&) { log.push_back("toothPick"); };
        in.onToothHover = [this](const std::optional<core::Uuid>& id) { toothHovers.push_back(id); };
        apply();
    }
    void apply() { catcher->update(in); }

    // The delta stays zero here. Tests that check summed movement must set it themselves, since
    // the catcher is not expected to derive it from the positions.
    static PanePointerEvent at(QPointF p, Qt::KeyboardModifiers m = {}, int clicks = 1)
    {
        return {p, p, {}, m, clicks};
    }
    // The click count goes with the press alone; the release is sent with the default count of 1
    // even for a double click.
    void click(QPointF p, Qt::KeyboardModifiers m = {}, int clicks = 1)
    {
        catcher->mouseDown(at(p, m, clicks));
        catcher->mouseUp(at(p, m));
    }
    // There is no release, so the gesture stays open and the test decides whether a frame or a
    // mouseUp delivers the pending movement.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers m = {})
    {
        catcher->mouseDown(at(from, m));
        PanePointerEvent e = at(to, m);
        e.delta = to - from;
        catcher->mouseDragged(e);
    }
};

const core::Uuid kID = core::Uuid::random();

// ---- per-frame coalescing ---------------------------------------------------------------------

TEST(DentalEventCatcherFrames, WheelEventsOfOneFrameArriveAsOneScaledSum)
{
    // Line and touchpad deltas go into the same sum and are scaled by 0.25 at delivery: dx is 0.5
    // × 0.25 = 0.125 and dy is (1 + 2 + 4) × 0.25 = 1.75. The touchpad event in the middle leaves
    // no "precise" in the log, because the last event was a plain wheel.
    Fixture f;
    f.catcher->scrollWheel({{10, 10}, {0, 1}, false, {}});
    f.catcher->scrollWheel({{10, 10}, {0.5, 2}, true, {}});
    f.catcher->scrollWheel({{10, 10}, {0, 4}, false, Qt::AltModifier});
    EXPECT_TRUE(f.log.empty()) << "nothing is delivered before the frame";
    ASSERT_TRUE(f.link->frame());
    ASSERT_EQ(f.log, std::vector<std::string>{"scroll opt"}) << "the flags are the third event's";
    EXPECT_DOUBLE_EQ(f.values[0], 0.125);
    EXPECT_DOUBLE_EQ(f.values[1], 7 * 0.25);
}

TEST(DentalEventCatcherFrames, ShiftWheelSwapsOnlyForLineDeltas)
{
    Fixture f;
    // The same delta {3, 0} is sent twice, differing just in the precise flag. A frame between the
    // two keeps them from being added together. As a line delta it comes out as (0, 0.75), as a
    // precise one as (0.75, 0).
    f.catcher->scrollWheel({{}, {3, 0}, false, Qt::ShiftModifier});
    f.link->frame();
    f.catcher->scrollWheel({{}, {3, 0}, true, Qt::ShiftModifier});
    f.link->frame();
    ASSERT_EQ(f.values.size(), 4u);
    EXPECT_DOUBLE_EQ(f.values[0], 0.0);
    EXPECT_DOUBLE_EQ(f.values[1], 0.75) << "a Shift wheel scrolls as the plain wheel";
    EXPECT_DOUBLE_EQ(f.values[2], 0.75) << "a touchpad swipe with Shift is not swapped";
    EXPECT_DOUBLE_EQ(f.values[3], 0.0);
}

TEST(DentalEventCatcherWheel, AltWheelPansTheWayTheWheelTurnedWhereTheDesktopSwapsItsAxes)
{
    const struct {
        const char* what;
        QPoint pixel, angle;
        Qt::KeyboardModifiers modifiers;
        bool swaps;
        QPointF delta;
    } cases[] = {
        {"a wheel notch", {}, {0, -120}, {}, true, {0, -1}},
        {"a touchpad swipe", {3, -7}, {24, -56}, {}, true, {3, -7}},
        {"Alt + wheel notch as X11 hands it over", {}, {-120, 0}, Qt::AltModifier, true, {0, -1}},
        {"Alt + touchpad swipe as X11 hands it over", {-7, 3}, {-56, 24}, Qt::AltModifier, true, {3, -7}},
        {"Alt + wheel notch where nothing is swapped", {}, {0, -120}, Qt::AltModifier, false, {0, -1}},
        {"Shift alone is the pane's own rule", {}, {-120, 0}, Qt::ShiftModifier, true, {-1, 0}},
    };
    // Without a pixel delta the angle counts as notches of 120, so −120 becomes −1; with one, the
    // pixels are used unchanged. Alt swaps the axes back just where the desktop swaps them: {−120,
    // 0} becomes {−1, 0} and then {0, −1}.
    for (const auto& c : cases)
        EXPECT_EQ(DentalEventCatcherView::scrollDelta(c.pixel, c.angle, c.modifiers, c.swaps), c.delta) << c.what;
}

TEST(DentalEventCatcherFrames, CtrlWheelAndPinchesShareOneMagnificationWithTheLatestAnchor)
{
    Fixture f;
    // Ten lines of Ctrl + wheel add 0.05, and the pinch adds 0.1, which makes 0.15. The anchor (5,
    // 6) of the wheel is replaced by that of the later pinch.
    f.catcher->scrollWheel({{5, 6}, {0, 10}, false, Qt::ControlModifier});
    f.catcher->applyMagnification(0.1, {30, 40});
    f.link->frame();
    ASSERT_EQ(f.log, std::vector<std::string>{"magnify"});
    EXPECT_NEAR(f.values[0], 0.15, 1e-12);
    EXPECT_EQ(f.points[0], QPointF(30, 40));
}

TEST(DentalEventCatcherFrames, DeliveryOrderWithinAFrame)
{
    Fixture f;
    // The steps are added before the scroll but delivered after it: the order within a frame is
    // fixed and does not follow the input. Two steps of 1 arrive as one step of 2. The first press
    // is reported at the press itself and so comes before everything the frame delivers.
    f.catcher->addSliceSteps(1);
    f.catcher->addSliceSteps(1);
    f.catcher->scrollWheel({{}, {0, 1}, true, {}});
    f.drag({10, 10}, {40, 10}, Qt::ControlModifier); // pan
    // Alt is read on the drag event, so the same gesture that panned a moment ago now adds to the
    // window change. Both sums are kept side by side until the frame.
    PanePointerEvent alt = Fixture::at({50, 10}, Qt::AltModifier);
    alt.delta = {2, 3};
    f.catcher->mouseDragged(alt);
    f.catcher->applyMagnification(0.2, {});
    f.link->frame();
    EXPECT_EQ(f.log, (std::vector<std::string>{"firstPress", "scroll precise", "step 2", "pan", "window", "magnify"}));
}

TEST(DentalEventCatcherFrames, LinkStopsOnTheEleventhIdleFrameAndRestartsOnInput)
{
    Fixture f;
    // The count of starts shows whether input reused a running link or had to start it again.
    // Input on a running link must just reset the idle count; the second start is expected only
    // after the link has stopped.
    f.catcher->addSliceSteps(-1);
    EXPECT_EQ(f.link->starts, 1);
    f.link->frame(); // delivers
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(f.link->frame());
    EXPECT_TRUE(f.catcher->frameLinkRunning()) << "ten idle frames are tolerated";
    f.catcher->addSliceSteps(1); // restarts the idle count without a new start
    EXPECT_EQ(f.link->starts, 1);
    // Eleven frames here are one that delivers the step and ten idle ones. The next frame is the
    // eleventh idle one and stops the link.
    for (int i = 0; i < 11; ++i)
        f.link->frame();
    EXPECT_TRUE(f.catcher->frameLinkRunning()) << "the delivering frame plus ten idle ones";
    f.link->frame();
    EXPECT_FALSE(f.catcher->frameLinkRunning());
    f.catcher->addSliceSteps(1);
    EXPECT_EQ(f.link->starts, 2);
    f.catcher->leftWindow();
    EXPECT_FALSE(f.catcher->frameLinkRunning()) << "leaving the window stops the link at once";
}

TEST(DentalEventCatcherFrames, ReleaseDeliversPendingInputBeforeTheDragEnd)
{
    Fixture f(MeasurementTool::distance);
    f.in.measurementHitTest = [](QPointF) {
        return std::optional<MeasurementHit>({kID, MeasurementHitKind::point(1), 2.0});
    };
    f.apply();
    // No frame is fired in this test, so it is the release that flushes the drag. Were the end
    // reported first, the last position would arrive after the drag had been closed.
    f.drag({10, 10}, {20, 20});
    f.catcher->mouseDragged(Fixture::at({30, 30}));
    f.catcher->mouseUp(Fixture::at({30, 30}));
    EXPECT_EQ(f.log, (std::vector<std::string>{"firstPress", "measPointDrag 1", "measDragEnd"}))
        << "only the latest handle drag of the frame is delivered";
}

TEST(DentalEventCatcherFrames, CrosshairDragKeepsTheLatestUnclampedPoint)
{
    Fixture f;
    f.drag({100, 50}, {150, 50});
    f.catcher->mouseDragged(Fixture::at({260, 120}));
    // The fractions are 260 / 200 = 1.3 and 120 / 100 = 1.2. A crosshair drag may leave the image
    // and keeps its true position, unlike a click, which does nothing when released outside.
    f.catcher->mouseUp(Fixture::at({260, 120}));
    ASSERT_EQ(f.log, (std::vector<std::string>{"firstPress", "crosshair"}));
    EXPECT_EQ(f.points[0], QPointF(1.3, 1.2));
}

// ---- presses, drags and releases -------------------------------------------------------------

TEST(DentalEventCatcherGestures, ClickMovesTheCrosshairOrTapsByTool)
{
    struct Case {
        MeasurementTool tool;
        QPointF at;
        std::vector<std::string> expected;
    };
    // The press is reported even when the click lands outside the image; at x = 250 in an image
    // 200 wide just the action at the release is dropped.
    const std::vector<Case> cases{
        {MeasurementTool::pan, {50, 25}, {"firstPress", "crosshair"}},
        {MeasurementTool::distance, {50, 25}, {"firstPress", "tap"}},
        {MeasurementTool::nerveProbe, {50, 25}, {"firstPress", "tap"}},
        {MeasurementTool::pan, {250, 25}, {"firstPress"}}, // released outside the image
        {MeasurementTool::implant, {50, 25}, {"firstPress", "implantCreate"}},
        {MeasurementTool::implant, {250, 25}, {"firstPress"}},
    };
    for (const Case& c : cases) {
        Fixture f(c.tool);
        f.click(c.at);
        EXPECT_EQ(f.log, c.expected) << static_cast<int>(c.tool) << " at " << c.at.x();
    }
    Fixture f(MeasurementTool::pan);
    f.click({50, 25});
    EXPECT_EQ(f.points[0], QPointF(0.25, 0.25));
}

TEST(DentalEventCatcherGestures, EmptySpaceBecomesADragAtFivePoints)
{
    // The limit is inclusive: 4.99 is still a click and moves the crosshair at the release, while
    // 5.0 is a drag. Ctrl is held on the move but not at the press, so the pan is chosen from the
    // drag's own modifiers.
    for (const double distance : {4.0, 4.99, 5.0}) {
        Fixture f;
        f.catcher->mouseDown(Fixture::at({50, 50}));
        PanePointerEvent move = Fixture::at({50 + distance, 50}, Qt::ControlModifier);
        move.delta = {distance, 0};
        f.catcher->mouseDragged(move);
        f.catcher->mouseUp(Fixture::at({50 + distance, 50}));
        if (distance < 5.0) {
            EXPECT_EQ(f.log, (std::vector<std::string>{"firstPress", "crosshair"})) << distance;
            EXPECT_FALSE(f.catcher->didDrag());
        } else {
            EXPECT_EQ(f.log, (std::vector<std::string>{"firstPress", "pan"})) << distance;
        }
    }
}

TEST(DentalEventCatcherGestures, GrabRadiusOfCanalPointsAndHandlesIsStrictlyFourteen)
{
    // At exactly 14 points the press misses. The canal point is approached along x and the handle
    // along y; both tests use the same strict comparison.
    for (const double d : {13.9, 14.0}) {
        Fixture nerve(MeasurementTool::nerve);
        nerve.in.nerveHandles = {{kID, 3, {50, 50}}};
        nerve.apply();
        nerve.catcher->mouseDown(Fixture::at({50 + d, 50}));
        EXPECT_EQ(std::holds_alternative<DentalEventCatcher::DragNervePoint>(nerve.catcher->dragMode()), d < 14.0)
            << d;

        Fixture pan;
        pan.in.handles = {{DentalPlane::sagittal, {150, 50}, Qt::red}};
        pan.apply();
        pan.catcher->mouseDown(Fixture::at({150, 50 + d}));
        EXPECT_EQ(std::holds_alternative<DentalEventCatcher::DragHandle>(pan.catcher->dragMode()), d < 14.0) << d;
    }
}

TEST(DentalEventCatcherGestures, HandleDragRotatesByTheAngleAndAltDragChangesTheWindowInstead)
{
    Fixture f;
    f.in.handles = {{DentalPlane::coronal, {150, 50}, Qt::green}};
    f.apply();
    f.catcher->mouseDown(Fixture::at({150, 50}));
    // From the handle at (150, 50), right of the centre, to (100, 100), straight below it, is a
    // turn of π/2 with y pointing down.
    f.catcher->mouseDragged(Fixture::at({100, 100})); // a quarter turn about (100, 50)
    PanePointerEvent alt = Fixture::at({40, 50}, Qt::AltModifier);
    alt.delta = {-60, -50};
    f.catcher->mouseDragged(alt);
    // The frame separates the two turns, so that they are reported as two rotations and not merged
    // at the release.
    f.link->frame();
    // The point (50, 50) lies at angle π, and the last angle used for turning was π/2, so another
    // π/2 is due. Had the Alt drag through (40, 50) moved the stored angle to π, this turn would
    // come out as 0.
    f.catcher->mouseDragged(Fixture::at({50, 50})); // a further quarter from the unchanged angle
    f.catcher->mouseUp(Fixture::at({50, 50}));
    ASSERT_EQ(f.log, (std::vector<std::string>{"firstPress", "window", "rotate", "rotate"}));
    EXPECT_NEAR(f.values[2], M_PI / 2, 1e-12);
    EXPECT_NEAR(f.values[3], M_PI / 2, 1e-12);
}

TEST(DentalEventCatcherGestures, CtrlClickDeletesOrResetsAtReleaseButCtrlDragOnlyPans)
{
    using Kind = MeasurementHitKind;
    // A label is reset to its place, while a point or a line deletes the whole measurement. The
    // choice waits for the release because the press cannot yet tell a click from a pan.
    for (const Kind kind : {Kind::point(0), Kind::label(), Kind::line()}) {
        Fixture f(MeasurementTool::distance);
        f.in.measurementHitTest = [kind](QPointF) { return std::optional<MeasurementHit>({kID, kind, 1.0}); };
        f.apply();
        f.catcher->mouseDown(Fixture::at({60, 60}, Qt::ControlModifier));
        EXPECT_EQ(f.log, std::vector<std::string>{"firstPress"}) << "nothing happens at the press";
        f.catcher->mouseUp(Fixture::at({60, 60}, Qt::ControlModifier));
        EXPECT_EQ(f.log.back(), kind == Kind::label() ? "measResetLabel" : "measDelete");

        Fixture g(MeasurementTool::distance);
        g.in.measurementHitTest = f.in.measurementHitTest;
        g.apply();
        // The 20 points of movement turn the Ctrl press into a pan, and the release must then
        // neither delete nor reset anything.
        g.drag({60, 60}, {80, 60}, Qt::ControlModifier);
        g.catcher->mouseUp(Fixture::at({80, 60}, Qt::ControlModifier));
        EXPECT_EQ(g.log, (std::vector<std::string>{"firstPress", "pan"}));
    }
}

TEST(DentalEventCatcherGestures, MeasurementElementsChooseTheDragMode)
{
    using Kind = MeasurementHitKind;
    Fixture f(MeasurementTool::angle);
    // The handle lies exactly under the press, so the test also shows that a measurement element
    // is preferred to a handle at the same spot.
    f.in.handles = {{DentalPlane::axial, {60, 60}, Qt::blue}};
    Kind kind = Kind::label();
    // The kind is captured by reference, so assigning it later changes what the next press hits
    // without another apply().
    f.in.measurementHitTest = [&kind](QPointF) { return std::optional<MeasurementHit>({kID, kind, 0.0}); };
    f.apply();
    // A move of about 1.4 points already drags the label: the five-point limit for empty space
    // does not hold for a grabbed element.
    f.drag({60, 60}, {61, 61});
    f.catcher->mouseUp(Fixture::at({61, 61}));
    EXPECT_EQ(f.log, (std::vector<std::string>{"firstPress", "measLabelDrag", "measDragEnd"}));
    kind = Kind::line();
    f.catcher->mouseDown(Fixture::at({60, 60}));
    EXPECT_TRUE(std::holds_alternative<DentalEventCatcher::DragCrosshair>(f.catcher->dragMode()))
        << "a line is empty space, without the handle test";
    f.catcher->mouseUp(Fixture::at({60, 60}));
    EXPECT_EQ(f.log.back(), "tap");
}

TEST(DentalEventCatcherGestures, ImplantPartsSelectDragAndDelete)
{
    Fixture f(MeasurementTool::implant);
    const core::Uuid other = core::Uuid::random();
    f.in.implantHits = {{kID, ImplantHitInfo::HitType::body, {50, 50}, 10, std::nullopt},
                        {other, ImplantHitInfo::HitType::apex, {58, 50}, 12, std::nullopt}};
    f.apply();
    // The press is 7 points from the body's centre and 1 from the apex, inside both radii. The
    // part grabbed is dragged at once, though the move is just 2 points long.
    f.drag({57, 50}, {59, 50}); // nearest by position: the apex
    f.catcher->mouseUp(Fixture::at({59, 50}));
    EXPECT_EQ(f.log, (std::vector<std::string>{"firstPress", "implantSelect", "apexDrag", "implantDragEnd"}));

    f.log.clear();
    f.click({53, 50}, Qt::ControlModifier);
    EXPECT_EQ(f.log, (std::vector<std::string>{"firstPress", "implantDelete"}));
    f.log.clear();
    f.click({150, 20}, Qt::ControlModifier);
    EXPECT_EQ(f.log, std::vector<std::string>{"firstPress"}) << "Ctrl-click on empty space does nothing";

    f.log.clear();
    // Here the body's centre is at distance 0 and the apex at 8, so the body is taken.
    f.catcher->mouseDown(Fixture::at({50, 50}));
    PanePointerEvent step = Fixture::at({52, 51});
    step.delta = {2, 1};
    f.catcher->mouseDragged(step);
    step.delta = {3, -4};
    f.catcher->mouseDragged(step);
    f.catcher->mouseUp(step);
    EXPECT_EQ(f.log, (std::vector<std::string>{"firstPress", "implantSelect", "bodyDrag", "implantDragEnd"}));
    // The body gets the summed deltas of both moves: 2 + 3 = 5 and 1 − 4 = −3. The apex drag above
    // logged no numbers, so these two are the entire list.
    EXPECT_EQ(f.values, (std::vector<double>{5, -3}));
}

TEST(DentalEventCatcherGestures, MiniscrewTipWinsOverACloserBodyAndSectionsHitInside)
{
    Fixture f(MeasurementTool::miniscrew);
    QPainterPath section;
    section.addRect(0, 0, 40, 40);
    f.in.implantHits = {{kID, ImplantHitInfo::HitType::body, {20, 20}, 8, section},
                        {kID, ImplantHitInfo::HitType::apex, {30, 30}, 9, std::nullopt}};
    f.apply();
    // The press is about 5.7 points from the body's centre and 8.5 from the tip, within the tip's
    // radius of 9. By distance alone the body would win.
    f.catcher->mouseDown(Fixture::at({24, 24}));
    const auto* handle = std::get_if<DentalEventCatcher::DragImplantHandle>(&f.catcher->dragMode());
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->isApex);
    f.catcher->mouseUp(Fixture::at({24, 24}));
    // About 21 points from the body's centre, far beyond its radius of 8, but inside the 40 x 40
    // section. The tip, some 25 points away, is out of reach.
    f.catcher->mouseDown(Fixture::at({5, 35}));
    EXPECT_TRUE(std::holds_alternative<DentalEventCatcher::DragImplantBody>(f.catcher->dragMode()))
        << "inside the section, beyond its radius";
    f.catcher->mouseUp(Fixture::at({5, 35}));
    f.click({100, 80}, {}, 2);
    EXPECT_EQ(f.log.back(), "implantCreate") << "the miniscrew tool has no double click";
}

TEST(DentalEventCatcherGestures, DoubleClickRules)
{
    Fixture pan;
    pan.click({50, 50});
    // The second press of a double click does its own action instead of the normal one: no second
    // "firstPress" and no second "crosshair" appear in the log.
    pan.click({50, 50}, {}, 2);
    EXPECT_EQ(pan.log, (std::vector<std::string>{"firstPress", "crosshair", "resetZoom"}));

    Fixture nerve(MeasurementTool::nerve);
    nerve.click({50, 50});
    nerve.click({50, 50}, {}, 2);
    EXPECT_EQ(nerve.log.back(), "nerveFinalize");

    Fixture mixed(MeasurementTool::distance);
    // Shift turns the press into navigation even under the distance tool, so this click moves the
    // crosshair instead of setting a point. The next press comes with a count of 2 but has another
    // role, and is handled as a first one.
    mixed.click({50, 50}, Qt::ShiftModifier);
    mixed.click({50, 50}, {}, 2);
    EXPECT_EQ(mixed.log, (std::vector<std::string>{"firstPress", "crosshair", "firstPress", "tap"}))
        << "a navigation press and a tool press are two single presses";

    Fixture tooth;
    tooth.in.toothBadges = {{kID, 36, 1.0, false, {50, 50}, 1.0}};
    tooth.apply();
    tooth.click({52, 52});
    tooth.click({52, 52}, {}, 2);
    EXPECT_EQ(tooth.log, (std::vector<std::string>{"firstPress", "toothPick"}))
        << "the second click after a tooth pick does nothing";
}

TEST(DentalEventCatcherGestures, BadgeClicksPickTheToothUnlessAModifierIsHeld)
{
    Fixture f;
    f.in.toothBadges = {{kID, 11, 1.0, false, {50, 50}, 1.0}};
    f.apply();
    // The press is 10 points off the badge's centre on both axes and still hits it. With Alt held
    // the same spot acts as plain image and the pan tool moves the crosshair.
    f.click({60, 60});
    EXPECT_EQ(f.log, (std::vector<std::string>{"firstPress", "toothPick"}));
    f.log.clear();
    f.click({60, 60}, Qt::AltModifier);
    EXPECT_EQ(f.log, (std::vector<std::string>{"firstPress", "crosshair"}));
}

TEST(DentalEventCatcherGestures, RightDragChangesTheWindowAtOnceAndLeavesThePressAlone)
{
    Fixture f(MeasurementTool::distance);
    f.catcher->mouseDown(Fixture::at({50, 50}));
    PanePointerEvent right = Fixture::at({52, 53});
    right.delta = {2, 3};
    // No frame is fired: the window change of a right drag does not wait for one. The left press
    // is still down and stays a possible click, with its mode and drag flag untouched.
    f.catcher->rightMouseDragged(right);
    EXPECT_EQ(f.log, (std::vector<std::string>{"firstPress", "window"}));
    EXPECT_TRUE(std::holds_alternative<DentalEventCatcher::DragCrosshair>(f.catcher->dragMode()));
    EXPECT_FALSE(f.catcher->didDrag());
}

// ---- hover ----------------------------------------------------------------------------------

TEST(DentalEventCatcherHover, MeasurementHoverFollowsTheToolAndModifiers)
{
    Fixture f(MeasurementTool::distance);
    double distance = 2.0;
    // The distance is captured by reference, so the test can change the hit under a pointer that
    // barely moves. Right of x = 100 there is no hit.
    f.in.measurementHitTest = [&distance](QPointF p) -> std::optional<MeasurementHit> {
        if (p.x() > 100)
            return std::nullopt;
        return MeasurementHit{kID, MeasurementHitKind::line(), distance};
    };
    f.apply();
    f.catcher->mouseMoved(Fixture::at({50, 50}));
    f.catcher->mouseMoved(Fixture::at({51, 50}));
    distance = 3.0;
    f.catcher->mouseMoved(Fixture::at({52, 50}));
    f.catcher->mouseMoved(Fixture::at({150, 50}));
    // Of the four moves the first reports the new hit, the second repeats it and is silent, the
    // third differs in its distance, and the fourth loses the hit.
    ASSERT_EQ(f.measHovers.size(), 3u) << "reported only when the hit changes";
    EXPECT_FALSE(f.measHovers.back().has_value());

    f.catcher->mouseMoved(Fixture::at({50, 50}));
    // Clearing the list makes sure that the cursor read next comes from the key change and not
    // from the move before it.
    f.cursors.clear();
    // With Ctrl held a click would delete the measurement, and the cursor has to say so as soon as
    // the key goes down.
    f.catcher->flagsChanged(Qt::ControlModifier, QPointF(50, 50));
    EXPECT_EQ(f.cursors.back(), DentalEventCatcher::Cursor::disappearingItem) << "at once, without a move";
    f.catcher->flagsChanged({}, QPointF(50, 50));
    EXPECT_EQ(f.cursors.back(), DentalEventCatcher::Cursor::arrow);

    const auto before = f.measHovers.size();
    f.catcher->flagsChanged(Qt::ShiftModifier, QPointF(50, 50));
    ASSERT_EQ(f.measHovers.size(), before + 1);
    EXPECT_FALSE(f.measHovers.back().has_value()) << "Shift navigation clears the hover";
    f.catcher->flagsChanged({}, QPointF(50, 50));
    EXPECT_EQ(f.measHovers.size(), before + 1) << "releasing Shift restores nothing until a move";

    f.catcher->mouseMoved(Fixture::at({50, 50}));
    // The hover is still reported when the tool changes; it takes a move under the new tool to
    // send the empty one.
    f.in.tool = MeasurementTool::pan;
    f.apply();
    f.catcher->mouseMoved(Fixture::at({50, 50}));
    EXPECT_FALSE(f.measHovers.back().has_value()) << "another tool clears the hover on the next move";
}

TEST(DentalEventCatcherHover, BadgeHoverAndLeaving)
{
    Fixture f;
    std::vector<std::optional<QPointF>> hovers;
    f.in.onHover = [&hovers](std::optional<QPointF> q) { hovers.push_back(q); };
    f.in.toothBadges = {{kID, 21, 1.0, true, {50, 50}, 1.0}};
    // This hit test finds a line everywhere, yet under the pan tool the badge decides the hover.
    // It comes into play when the tool changes to distance further down.
    f.in.measurementHitTest = [](QPointF) {
        return std::optional<MeasurementHit>({kID, MeasurementHitKind::line(), 1.0});
    };
    f.apply();
    f.catcher->mouseMoved(Fixture::at({60, 55}));
    ASSERT_EQ(f.toothHovers.size(), 1u);
    EXPECT_EQ(f.toothHovers[0], kID);
    EXPECT_EQ(f.cursors.back(), DentalEventCatcher::Cursor::pointingHand);
    // A held modifier switches off picking, so the badge hover and its hand cursor go at once, in
    // step with what a click would now do.
    f.catcher->flagsChanged(Qt::AltModifier, QPointF(60, 55));
    EXPECT_FALSE(f.toothHovers.back().has_value());
    EXPECT_EQ(f.cursors.back(), DentalEventCatcher::Cursor::arrow);

    f.catcher->mouseMoved(Fixture::at({300, 55}));
    EXPECT_FALSE(hovers.back().has_value()) << "outside the image";
    f.catcher->mouseMoved(Fixture::at({60, 55}));
    f.in.tool = MeasurementTool::distance;
    f.apply();
    f.catcher->mouseMoved(Fixture::at({60, 55}));
    ASSERT_TRUE(f.catcher->lastMeasHit().has_value());
    // Leaving the pane reports an empty position to onHover but keeps the last measurement hit, so
    // code that relies on the exit to clear that hit would be wrong.
    f.catcher->mouseExited();
    EXPECT_FALSE(hovers.back().has_value());
    EXPECT_TRUE(f.catcher->lastMeasHit().has_value()) << "a measurement hover stays reported";
}

} // namespace
} // namespace quor::workspace
