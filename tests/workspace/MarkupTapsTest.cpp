// SPDX-License-Identifier: LicenseRef-Quor
#include "WorkspaceModelFixture.h"
#include "WorkspaceTestVolume.h"

#include "workspace/actions/AutoCanalTrace.h"
#include "workspace/actions/CanalEditing.h"
#include "workspace/actions/MeasurementPlacement.h"

#include <QThreadPool>

#include <atomic>
#include <thread>

namespace quor::workspace::test {
namespace {

using core::Vec3;
using planning::MeasurementTool;
using planning::NerveCanal;
using Side = NerveCanal::Side;

/// A 100 x 80 x 60 mm volume on the model; the axial pane shows 100 x 80 mm around the
/// volume centre, so a tap at (x, y) is the point (100 x, 80 y, 30).
class TapFixture : public ModelFixture {
protected:
    // The callback is assigned in the constructor body, when `messages`, declared after the
    // context, already exists.
    TapFixture()
    {
        model->setVolume(testVolume(100, 80, 60));
        context.showTransientMessage = [this](const QString& text) { messages << text; };
    }
    // Positions are fractions of the pane, with 0.5 at its centre; the next two numbers are the
    // pane's extent in millimetres and the last pair is its pan offset.
    static PaneTap axial(double x, double y) { return {DentalPlane::axial, x, y, 100, 80, {}}; }
    void tap(double x, double y) { CanalEditing::handlePaneTap(context, axial(x, y)); }

    // Left side, a 1.5 mm tube and a 2.0 mm margin are the defaults that new canals take unless a
    // test changes the context first.
    MarkupContext context{*model, Side::left, 1.5, 2.0, {}, {}};
    QStringList messages;
};

TEST_F(TapFixture, CanalPointsAreAddedClampedAndASideGetsOneCanal)
{
    model->setTool(MeasurementTool::nerve);
    // Both values differ from the fixture's defaults, so the checks below show that a new canal
    // reads the context at the time of the tap.
    context.nerveTubeRadius = 1.2;
    context.nerveSafetyMargin = 2.5;
    tap(0.2, 0.5);
    tap(1.5, 0.5); // outside the box: clamped onto its edge
    // The second tap extends the unfinished canal of the chosen side and does not start another.
    ASSERT_EQ(model->nerveCanals().size(), 1u);
    const NerveCanal& canal = model->nerveCanals()[0];
    EXPECT_EQ(canal.side, Side::left);
    EXPECT_EQ(canal.pointsMM, (std::vector<Vec3>{{20, 40, 30}, {100, 40, 30}}));
    EXPECT_EQ(canal.tubeRadiusMM, 1.2);
    EXPECT_EQ(canal.safetyMarginMM, 2.5);
    EXPECT_FALSE(canal.isFinalized);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Точка канала"));
    // The edit reaches the stored file as well as the model, without a separate save.
    EXPECT_EQ(stored().nerveCanals.size(), 1u);
}

TEST_F(TapFixture, FinishingNeedsTwoPointsAndAFinishedSideOnlyExplains)
{
    model->setTool(MeasurementTool::nerve);
    tap(0.2, 0.5);
    // With one point there is no line yet, so finishing leaves the canal open.
    CanalEditing::finishCanal(context);
    EXPECT_FALSE(model->nerveCanals()[0].isFinalized);
    tap(0.6, 0.5);
    CanalEditing::finishCanal(context);
    EXPECT_TRUE(model->nerveCanals()[0].isFinalized);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Завершить канал"));

    // The step count is noted to prove that a tap which only explains leaves the undo history
    // alone.
    const int steps = stack.count();
    tap(0.4, 0.9); // far from the tube: the side is finished
    EXPECT_EQ(stack.count(), steps);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Левый канал завершён. Чтобы дополнить, щёлкните по нему; или "
                                          "выберите другую сторону"));
    tap(0.4, 0.51); // 0.8 mm from the line, inside the 1.5 mm tube: reopens
    EXPECT_FALSE(model->nerveCanals()[0].isFinalized);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Править канал"));
    // The tap that reopens the canal adds no point of its own.
    EXPECT_EQ(model->nerveCanals()[0].pointsMM.size(), 2u);
}

TEST_F(TapFixture, DeletingTheLastPointRemovesTheCanalAndUndoBringsItBack)
{
    model->setTool(MeasurementTool::nerve);
    tap(0.2, 0.5);
    CanalEditing::deleteLastCanalPoint(context);
    // A canal without points is not kept, so removing its one point removes the whole entry.
    EXPECT_TRUE(model->nerveCanals().empty());
    stack.undo();
    ASSERT_EQ(model->nerveCanals().size(), 1u);
    EXPECT_EQ(model->nerveCanals()[0].pointsMM.size(), 1u);
    // Index 5 is past the end of a one-point canal and is ignored.
    CanalEditing::deleteCanalPoint(context, model->nerveCanals()[0].id, 5);
    EXPECT_EQ(model->nerveCanals()[0].pointsMM.size(), 1u);
}

TEST_F(TapFixture, ATapIsResolvedOnceAgainstThePanesCentreSliceAndBox)
{
    model->setPaneCenters({{DentalPlane::axial, {60, 40, 32.5}}}); // panned and 2.5 mm deeper
    // The tap counts from the pane centre: x is 60 + 0.25 x 100 = 85 and y is 40 - 0.25 x 80 = 20.
    const auto frame = context.resolveTap({DentalPlane::axial, 0.75, 0.25, 100, 80, {10, 0}});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->plane, DentalPlane::axial);
    EXPECT_EQ(frame->paneCentreMM, (Vec3{60, 40, 32.5}));
    EXPECT_EQ(frame->pointMM, (Vec3{85, 20, 32.5}));
    // In-plane points also include the pan offset: 0.25 x 100 + 10 = 35, which matches 85 measured
    // from the volume centre at 50.
    EXPECT_EQ(frame->planePointMM, (core::Vec2{35, -20}));
    // The index counts tenths of a millimetre from the volume centre: 32.5 - 30 = 2.5 mm gives 25.
    EXPECT_EQ(frame->sliceIndex, 25);
    EXPECT_EQ(frame->extentMM, (Vec3{100, 80, 60}));

    // Off the box: the tap itself stays, the canal and probe points are clamped.
    const auto outside = context.resolveTap({DentalPlane::axial, 1.5, -0.5, 100, 80, {}});
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->pointMM, (Vec3{160, -40, 32.5}));
    EXPECT_EQ(outside->clampedPointMM(), (Vec3{100, 0, 32.5}));
    // The depth of 70 is taken from the given point and then clamped to the 60 mm box, just like
    // the in-plane coordinates.
    EXPECT_EQ(outside->pointAtDepthOf({0, 0, 70}), (Vec3{100, 0, 60}));

    model->setVolume(nullptr);
    // Without a volume there is no box or centre to resolve against, so callers must expect an
    // empty result.
    EXPECT_FALSE(context.resolveTap(axial(0.5, 0.5)));
}

TEST_F(TapFixture, ADraggedPointKeepsItsDepthStaysInTheBoxAndIsOneUndoStep)
{
    NerveCanal canal;
    canal.id = core::Uuid::random();
    canal.pointsMM = {{10, 10, 33}, {20, 20, 20}};
    model->setNerveCanals({canal});
    // The pane shows z = 30, but the point keeps its own 33, so dragging in one pane moves it only
    // within that plane.
    CanalEditing::moveCanalPoint(context, canal.id, 0, axial(0.5, 0.25));
    EXPECT_EQ(model->nerveCanals()[0].pointsMM[0], (Vec3{50, 20, 33}));
    // The tap lies at x = 50 - 150 = -100, which is clamped to 0.
    CanalEditing::moveCanalPoint(context, canal.id, 0, axial(-1, 0.25));
    EXPECT_EQ(model->nerveCanals()[0].pointsMM[0], (Vec3{0, 20, 33}));
    // The state from before the first move is held here until the drag ends, and becomes the one
    // undo step.
    EXPECT_TRUE(model->dragUndoSnapshot);
    EXPECT_EQ(stack.count(), 0) << "no step while the drag runs";

    CanalEditing::endCanalPointDrag(context);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Переместить точку канала"));
    EXPECT_FALSE(model->dragUndoSnapshot);
    ASSERT_EQ(stored().nerveCanals.size(), 1u);
    EXPECT_EQ(stored().nerveCanals[0].pointsMM[0], (Vec3{0, 20, 33})) << "saved at the drag's end";
    stack.undo();
    EXPECT_EQ(model->nerveCanals(), std::vector<NerveCanal>{canal}) << "one undo takes back the whole drag";

    CanalEditing::endCanalPointDrag(context); // an end without a move
    // The index matters here as well as the count: pushing a step would first drop the undone one,
    // leaving the count at 1 but the index at 1 too.
    EXPECT_EQ(stack.index(), 0);
    EXPECT_EQ(stack.count(), 1);
}

TEST_F(TapFixture, DeletingASideKeepsTheOtherSidesInOrder)
{
    std::vector<NerveCanal> canals(4);
    const Side sides[] = {Side::right, Side::left, Side::right, Side::left};
    for (std::size_t i = 0; i < 4; ++i) {
        canals[i].id = core::Uuid::random();
        canals[i].side = sides[i];
        // The x coordinate marks each canal's place in the list, so a change of order would show
        // in the comparison.
        canals[i].pointsMM = {{double(i), 0, 0}};
    }
    model->setNerveCanals(canals);
    CanalEditing::deleteCanal(context, Side::left);
    // Both left canals go in one step, and the right ones keep their relative order.
    EXPECT_EQ(model->nerveCanals(), (std::vector<NerveCanal>{canals[0], canals[2]}));
    EXPECT_EQ(stack.undoText(), QStringLiteral("Удалить канал"));
}

TEST_F(TapFixture, TwoRulerTapsFileOneMeasurementAndThreeAngleTapsAnother)
{
    model->setTool(MeasurementTool::distance);
    tap(0.2, 0.5);
    // The first tap records its plane, which later taps are compared with.
    EXPECT_EQ(model->inProgressPlane(), DentalPlane::axial);
    tap(0.75, 0.5);
    const auto& axialList = model->measurements().at(DentalPlane::axial);
    ASSERT_EQ(axialList.size(), 1u);
    // Measurement points are relative to the volume centre: 0.2 x 100 - 50 = -30 and 0.75 x 100 -
    // 50 = 25.
    EXPECT_EQ(axialList[0].points, (std::vector<core::Vec2>{{-30, 0}, {25, 0}}));
    // The 3-D points are stored next to the flat ones, one for each tap.
    EXPECT_EQ(axialList[0].worldPoints->size(), 2u);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Линейка"));
    EXPECT_EQ(model->createdMeasurementIDs, std::vector<core::Uuid>{axialList[0].id});
    // Once filed, both the measurement and its plane are cleared, so the next tap begins a new
    // one.
    EXPECT_FALSE(model->inProgress());
    EXPECT_FALSE(model->inProgressPlane());

    model->setTool(MeasurementTool::angle);
    tap(0.1, 0.1);
    tap(0.2, 0.2);
    // Two taps complete a ruler, but an angle still waits for its third point.
    EXPECT_TRUE(model->inProgress());
    tap(0.3, 0.1);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Угол"));
    // The saved axial list holds the ruler from above and the new angle.
    EXPECT_EQ(stored().dentalAxial.size(), 2u);
}

TEST_F(TapFixture, AMeasurementSurvivesAPanButNotAnotherPaneOrSlice)
{
    model->setTool(MeasurementTool::distance);
    tap(0.2, 0.5);
    model->setPaneCenters({{DentalPlane::axial, {60, 40, 30.04}}}); // panned, within 0.05 mm
    tap(0.5, 0.5);
    EXPECT_EQ(model->measurements().at(DentalPlane::axial).size(), 1u);

    tap(0.2, 0.5);
    model->setPaneCenters({{DentalPlane::axial, {60, 40, 30.2}}}); // another slice
    tap(0.5, 0.5);
    // The pane moved 0.16 mm in depth since the first tap, more than the tolerance, so no second
    // ruler is filed.
    EXPECT_EQ(model->measurements().at(DentalPlane::axial).size(), 1u);
    // The old first point is dropped and the tap that revealed the change becomes the first point
    // of a new measurement.
    EXPECT_EQ(model->inProgress()->points.size(), 1u);

    CanalEditing::handlePaneTap(context, {DentalPlane::sagittal, 0.5, 0.5, 80, 60, {}});
    // A tap in another pane likewise starts over there and does not join points from two planes.
    EXPECT_EQ(model->inProgressPlane(), DentalPlane::sagittal);
    EXPECT_EQ(model->inProgress()->points.size(), 1u);
}

TEST_F(TapFixture, WithoutWorldPointsOnlyTheSliceIndexDecides)
{
    model->setTool(MeasurementTool::distance);
    // This measurement has no 3-D points to compare depths with. Its slice index 0 matches the
    // pane at the volume centre, so the tap completes it.
    planning::Measurement started;
    started.id = core::Uuid::random();
    started.sliceIndex = 0;
    started.points = {{0, 0}};
    model->setInProgress(started);
    model->setInProgressPlane(DentalPlane::axial);
    tap(0.6, 0.5);
    EXPECT_EQ(model->measurements().at(DentalPlane::axial).size(), 1u);
}

TEST_F(TapFixture, ProbeIsClampedAndUntrustedGeometryDropsTheMeasurement)
{
    model->setTool(MeasurementTool::nerveProbe);
    tap(1.2, -0.5);
    EXPECT_EQ(model->nerveProbeMM(), (Vec3{100, 0, 30}));
    // The probe is not part of the markup, so placing it leaves no undo step.
    EXPECT_EQ(stack.count(), 0);

    model->setTool(MeasurementTool::distance);
    tap(0.2, 0.5);
    // The flag is changed on a copy, which leaves the volume the model still holds as it was.
    auto untrusted = std::make_shared<volume::Volume>(*model->volume());
    untrusted->hasReliableSliceGeometry = false;
    model->setVolume(untrusted);
    // This would be the ruler's second point, but with unreliable slice geometry the started
    // measurement is discarded and nothing is filed.
    tap(0.5, 0.5);
    EXPECT_FALSE(model->inProgress());
    EXPECT_FALSE(model->inProgressPlane());
    EXPECT_TRUE(model->measurements().empty());
}

TEST_F(TapFixture, TraceReplacesTracedSidesRightFirstWithTheirSettings)
{
    NerveCanal handLeft;
    handLeft.id = core::Uuid::random();
    handLeft.side = Side::left;
    handLeft.pointsMM = {{1, 1, 1}};
    // Radius and margin differ from the context's values, so it is visible below which source a
    // traced canal takes them from.
    handLeft.tubeRadiusMM = 0.9;
    handLeft.safetyMarginMM = 3.0;
    model->setNerveCanals({handLeft});
    CanalTraceResult result;
    result.segmentationAvailable = true;
    result.canals[Side::left] = {{5, 5, 5}, {6, 6, 6}};
    result.canals[Side::right] = {{7, 7, 7}, {8, 8, 8}};
    AutoCanalTrace::finish(context, result);
    ASSERT_EQ(model->nerveCanals().size(), 2u);
    EXPECT_EQ(model->nerveCanals()[0].side, Side::right);
    // The right side had no canal before, so it takes the context's 1.5 mm, while the left one
    // keeps 0.9 and 3.0 from the canal it replaces.
    EXPECT_EQ(model->nerveCanals()[0].tubeRadiusMM, 1.5);
    EXPECT_EQ(model->nerveCanals()[1].side, Side::left);
    EXPECT_EQ(model->nerveCanals()[1].tubeRadiusMM, 0.9);
    EXPECT_EQ(model->nerveCanals()[1].safetyMarginMM, 3.0);
    EXPECT_TRUE(model->nerveCanals()[1].isFinalized);
    EXPECT_EQ(messages.last(),
              QStringLiteral("Канал построен по AI: правый и левый. Проверьте и при необходимости поправьте точки"));
    // Both sides are replaced in one step, so a single undo brings the hand-drawn canal back.
    stack.undo();
    EXPECT_EQ(model->nerveCanals(), std::vector<NerveCanal>{handLeft});
}

TEST_F(TapFixture, TraceWithoutResultsOnlyExplains)
{
    // The flag separates two cases with equally empty results: a model that ran and found no
    // canal, and one that did not load.
    AutoCanalTrace::finish(context, {{}, true});
    AutoCanalTrace::finish(context, {{}, false});
    EXPECT_EQ(messages, (QStringList{QStringLiteral("Модель не нашла канал на этом снимке"),
                                     QStringLiteral("Модель разметки не загрузилась")}));
    EXPECT_EQ(stack.count(), 0);
}

TEST_F(TapFixture, WithoutTheSegmentationModelATraceSaysItDidNotLoad)
{
    AutoCanalTrace::start(context, AutoCanalTrace::withoutSegmentation);
    AutoCanalTrace::start(context, AutoCanalTrace::withoutSegmentation); // ignored while running
    // The flag stays set even if the worker is already done, because the result is delivered
    // through the event loop, which has not run yet.
    EXPECT_TRUE(model->autoCanalRunning());
    // The order matters: the worker has to finish first, so that its result is queued when the
    // events are processed.
    QThreadPool::globalInstance()->waitForDone();
    processEvents();
    EXPECT_FALSE(model->autoCanalRunning());
    // A second trace would have left a second message.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Модель разметки не загрузилась")});
}

TEST_F(TapFixture, ASeriesSwitchDuringATraceLeavesTheNewSeriesFileUntouched)
{
    // The flag is written by the test thread and read by the worker, so it has to be atomic.
    std::atomic<bool> release = false;
    // The tracer holds the worker until the series has been switched. It captures locals by
    // reference, so the test must wait for the pool before it returns.
    const CanalTracer slow = [&](const volume::Volume&, const TaskTicket&) {
        while (!release)
            std::this_thread::yield();
        CanalTraceResult result;
        result.segmentationAvailable = true;
        result.canals[Side::left] = {{1, 1, 1}, {2, 2, 2}};
        return result;
    };
    AutoCanalTrace::start(context, slow);
    folder.write("measurements/S2.json", R"({"seriesUID": "S2"})");
    bindSeries("S2");
    model->setNerveCanals({});
    // The file is read after the switch, so any later difference can come only from the late
    // result.
    const std::string before = quor::test::TempDir::read(folder / "measurements/S2.json");
    release = true;
    QThreadPool::globalInstance()->waitForDone();
    processEvents();
    EXPECT_TRUE(model->nerveCanals().empty());
    // The late result is dropped without a word, but the running flag is still cleared, so that
    // another trace can start.
    EXPECT_FALSE(model->autoCanalRunning());
    EXPECT_EQ(quor::test::TempDir::read(folder / "measurements/S2.json"), before);
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
} // namespace quor::workspace::test
