// SPDX-License-Identifier: LicenseRef-Quor
#include "ComparisonViewFixtures.h"
#include "comparisonview/ComparisonMPRState.h"

#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <numbers>

namespace quor::comparisonview {
namespace {

namespace phantom = quor::comparison::test;
// Pane clicks are given as fractions of this size. On the 100 mm cube at zoom 1 a tenth of the
// pane is 10 mm, so 0.4 to 0.6 measures 20 mm.
constexpr PaneSize kPane{200, 200};

// One side of the comparison with its own ruler store, undo stack and volume source. The side is
// handed plain pointers to the store and the stack, so both are declared before it and are
// destroyed after it.
struct ComparisonMPRStateTest : ::testing::Test {
    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    comparison::ComparisonMeasurementsStore store{dir.path(), notices};
    test::StandInSource volumes;
    QUndoStack undo;
    ComparisonMPRState side;
    int viewChanges = 0;
    int studyLoads = 0;

    void SetUp() override
    {
        side.setMeasurementStore(&store);
        side.setUndoStack(&undo);
        side.onViewChanged = [this] { ++viewChanges; };
        side.onStudyLoaded = [this] { ++studyLoads; };
    }
    // Offers the volume under the given id, requests it and runs the waiting answers, so the study
    // is in place when this returns.
    void show(const std::string& id, VolumePtr volume)
    {
        volumes.volumes[id] = std::move(volume);
        side.loadSeries(id, volumes.source(), false);
        volumes.answerAll();
    }
};

TEST_F(ComparisonMPRStateTest, LoadsDropSupersededResultsAndKeepTheShownStudy)
{
    // Deferred answers collect in volumes.waiting until the test runs them, which lets it choose
    // the order of arrival.
    volumes.deferred = true;
    volumes.volumes = {{"A", test::cubeVolume(20, 1)}, {"B", test::cubeVolume(30, 1)}, {"C", test::cubeVolume(40, 1)}};
    side.loadSeries("A", volumes.source(), false);
    // Asking again for the series already on its way must not send a second request.
    side.loadSeries("A", volumes.source(), false);
    EXPECT_EQ(volumes.volumeRequests, 1);
    volumes.answerAll();
    EXPECT_TRUE(side.hasLoaded("A"));
    EXPECT_FALSE(side.hasLoaded(std::nullopt));

    side.loadSeries("B", volumes.source(), false);
    side.loadSeries("C", volumes.source(), false);
    volumes.waiting[0](); // B arrives late: dropped
    // C is the latest request, so B's answer neither ends the loading state nor replaces A, which
    // stays on show until C arrives.
    EXPECT_TRUE(side.isLoading());
    EXPECT_EQ(side.seriesID(), "A");
    volumes.waiting[1]();
    EXPECT_EQ(side.seriesID(), "C");
    EXPECT_FALSE(side.isLoading());
    volumes.waiting.clear();

    volumes.failures["B"] = "Не удалось собрать объём.";
    side.loadSeries("B", volumes.source(), false);
    volumes.answerAll();
    EXPECT_EQ(side.error(), "Не удалось собрать объём.");
    EXPECT_EQ(side.seriesID(), "C"); // the shown study stays
    const int requests = volumes.volumeRequests;
    // With false as the last argument a series that has just failed is not asked for again. True
    // forces a new request, as a retry by the user would.
    side.loadSeries("B", volumes.source(), false);
    EXPECT_EQ(volumes.volumeRequests, requests);
    side.loadSeries("B", volumes.source(), true);
    EXPECT_EQ(volumes.volumeRequests, requests + 1);
    // The new request is still waiting here, so with the failure taken away its answer brings the
    // volume of B.
    volumes.failures.clear();
    volumes.answerAll();
    EXPECT_EQ(side.seriesID(), "B");

    side.loadSeries(std::nullopt, volumes.source(), false);
    EXPECT_FALSE(side.volume());
    EXPECT_FALSE(side.seriesID());
    // A, C and the retried B count as loads. The dropped answer, the failure and the emptying of
    // the side do not.
    EXPECT_EQ(studyLoads, 3);
}

TEST_F(ComparisonMPRStateTest, ANewStudyStartsFromItsStraightView)
{
    auto turned = std::const_pointer_cast<volume::Volume>(test::cubeVolume(40, 0.5, 0.0));
    turned->hasOrientation = true;
    // Swapping x and y and turning z over gives a determinant of +1, so this is a proper rotation
    // and its transpose is its inverse. The straight view is that transpose.
    turned->voxelToLPS = volume::Mat3::fromColumns({0, 1, 0}, {1, 0, 0}, {0, 0, -1});
    show("A", test::cubeVolume(20, 1));
    // The zoom and the enlarged pane are set on A so that B has something to reset.
    side.zoomPane(DentalPlane::axial, 1.0, 0.5, 0.5, kPane);
    side.setLargePlane(DentalPlane::axial);
    show("B", turned);
    EXPECT_EQ(side.largePlane(), DentalPlane::sagittal);
    EXPECT_TRUE(side.paneZooms().empty());
    // The middle of the new volume: 40 voxels of 0.5 mm are 20 mm, half of which is 10.
    EXPECT_EQ(side.crosshairMM(), (core::Vec3{10, 10, 10}));
    EXPECT_EQ(side.rotationMatrix(), turned->voxelToLPS.transposed());
    EXPECT_EQ(side.suggestedWindow()->width, 1500.0);
    EXPECT_EQ(side.suggestedWindow()->center, 400.0);
    EXPECT_EQ(studyLoads, 2);
}

TEST_F(ComparisonMPRStateTest, CrosshairClicksJumpOrAnimate)
{
    show("A", test::cubeVolume(100, 1));
    side.clickCrosshair(DentalPlane::axial, 0.52, 0.5, kPane); // 2 mm away
    EXPECT_FALSE(side.isAnimatingCrosshair());
    EXPECT_NEAR(side.crosshairMM().x, 52, 1e-9);
    side.clickCrosshair(DentalPlane::axial, 0.7, 0.5, kPane); // 10 mm away
    EXPECT_TRUE(side.isAnimatingCrosshair());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !side.isAnimatingCrosshair(); }, 2000));
    EXPECT_EQ(side.crosshairMM(), (core::Vec3{70, 50, 50}));
    // Each coordinate is held to the volume's 0 to 100 mm on its own: -5 becomes 0, 500 becomes
    // 100, and 50 stays.
    side.setCrosshair(*side.volume(), {-5, 50, 500});
    EXPECT_EQ(side.crosshairMM(), (core::Vec3{0, 50, 100}));
}

TEST_F(ComparisonMPRStateTest, PaneNavigation)
{
    show("A", test::cubeVolume(100, 0.2));
    // Zoom stays in [0.2, 20]; a step beyond the bound still reports a view change.
    side.zoomPane(DentalPlane::axial, 100, 0.5, 0.5, kPane);
    EXPECT_EQ(side.paneZooms().at(DentalPlane::axial), 20.0);
    EXPECT_EQ(side.paneCenter(DentalPlane::axial), (core::Vec3{10, 10, 10})); // anchored at the middle
    const int changes = viewChanges;
    side.zoomPane(DentalPlane::axial, 1, 0.5, 0.5, kPane);
    EXPECT_EQ(viewChanges, changes + 1);
    // A corner anchor keeps the volume point under it.
    side.resetPaneView(DentalPlane::sagittal);
    // The volume point under the anchor is taken before the zoom and looked up again after it at
    // the same pane fraction. Both must give the same place.
    const auto under = side.pointInPane(DentalPlane::sagittal, 0.25, 0.25, kPane);
    side.zoomPane(DentalPlane::sagittal, 0.5, 0.25, 0.25, kPane);
    EXPECT_NEAR((*side.pointInPane(DentalPlane::sagittal, 0.25, 0.25, kPane) - *under).length(), 0, 1e-9);

    // Scrolling pages one millimetre (at least) against the pane normal.
    const core::Vec3 before = side.crosshairMM();
    // The spacing is 0.2 mm, so one unit of scroll moves by the 1 mm minimum and not by one voxel.
    side.scrollPane(DentalPlane::axial, false, 0, 1);
    EXPECT_NEAR(side.crosshairMM().z, before.z - 1.0, 1e-9);
    // Alt+scroll moves in the plane by 0.5 mm a unit; the scrolled pane's slice stays.
    const core::Vec3 axialCentre = side.paneCenter(DentalPlane::axial);
    side.scrollPane(DentalPlane::axial, true, 2, 0);
    EXPECT_NEAR(side.crosshairMM().x, before.x - 1.0, 1e-9);
    EXPECT_EQ(side.paneCenter(DentalPlane::axial), axialCentre);

    // Turning a plane and back restores the rotation; the crosshair never moves.
    const volume::Mat3 rotation = side.rotationMatrix();
    const core::Vec3 crosshair = side.crosshairMM();
    side.rotatePlane(DentalPlane::coronal, 0.3);
    side.rotatePlane(DentalPlane::coronal, -0.3);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR((side.rotationMatrix().column(c) - rotation.column(c)).length(), 0, 1e-12);
    EXPECT_EQ(side.crosshairMM(), crosshair);

    int layouts = 0;
    side.onLayoutChanged = [&] { ++layouts; };
    side.setPaneSize(DentalPlane::coronal, {300, 200});
    // The same size a second time must not report a layout change, so the count stays at one.
    side.setPaneSize(DentalPlane::coronal, {300, 200});
    EXPECT_EQ(layouts, 1);
}

TEST_F(ComparisonMPRStateTest, ScrollAndStepFollowTheVoxelSpacing)
{
    // Voxels of 1.5 mm are larger than the 1 mm minimum, so one unit of scroll moves a whole
    // voxel.
    show("A", phantom::makePhantom({50, 50, 50, {1.5, 1.5, 1.5}}, [](const core::Vec3&) { return 0.0; }));
    const double z = side.crosshairMM().z;
    side.scrollPane(DentalPlane::axial, false, 0, 1);
    EXPECT_NEAR(side.crosshairMM().z, z - 1.5, 1e-9);
    show("B", phantom::makePhantom({50, 50, 50, {0.5, 0.5, 0.3}}, [](const core::Vec3&) { return 0.0; }));
    const double z2 = side.crosshairMM().z;
    // Stepping goes by voxels and has no 1 mm minimum: 3 x 0.3 = 0.9 mm. The absolute value leaves
    // the direction open.
    side.stepSlice(DentalPlane::axial, 3);
    EXPECT_NEAR(std::abs(side.crosshairMM().z - z2), 0.9, 1e-9);
}

TEST_F(ComparisonMPRStateTest, RulersArePlacedNumberedAndShownOnTheirSlice)
{
    show("A", test::cubeVolume(100, 1));
    const auto ruler = [&](DentalPlane plane) {
        side.addMeasurementPoint(plane, 0.4, 0.5, kPane);
        side.addMeasurementPoint(plane, 0.6, 0.5, kPane);
    };
    ruler(DentalPlane::axial);
    ruler(DentalPlane::axial);
    ASSERT_EQ(side.measurements().size(), 2u);
    EXPECT_EQ(side.measurements()[1].number, 2);
    // Numbers are not handed out again: with ruler 1 deleted and ruler 2 left, the next one is 3.
    side.deleteMeasurement(side.measurements()[0].id);
    ruler(DentalPlane::axial);
    EXPECT_EQ(side.measurements().back().number, 3);
    EXPECT_EQ(side.paneMeasurements(DentalPlane::axial).size(), 2u);
    EXPECT_TRUE(side.paneMeasurements(DentalPlane::sagittal).empty());
    EXPECT_NEAR(*side.paneMeasurements(DentalPlane::axial)[0].lengthMM(), 20.0, 1e-9);

    // Off its slice a ruler hides, and shows again when the slice returns.
    side.stepSlice(DentalPlane::axial, 1);
    EXPECT_TRUE(side.paneMeasurements(DentalPlane::axial).empty());
    side.stepSlice(DentalPlane::axial, -1);
    EXPECT_EQ(side.paneMeasurements(DentalPlane::axial).size(), 2u);

    // A first point on another slice or pane starts over.
    side.addMeasurementPoint(DentalPlane::axial, 0.4, 0.4, kPane);
    side.stepSlice(DentalPlane::axial, 2);
    // The waiting point lies two slices away, so this click completes no ruler and becomes the new
    // first point. The sagittal click after it replaces it once more.
    side.addMeasurementPoint(DentalPlane::axial, 0.6, 0.4, kPane);
    EXPECT_EQ(side.measurements().size(), 2u);
    side.addMeasurementPoint(DentalPlane::sagittal, 0.6, 0.4, kPane);
    EXPECT_EQ(side.draftPoint()->plane, DentalPlane::sagittal);
    EXPECT_TRUE(side.draftMeasurement(DentalPlane::sagittal));
    EXPECT_FALSE(side.draftMeasurement(DentalPlane::axial));

    // Stored at once, read back with the next load of the series.
    const auto stored = store.load("A");
    ASSERT_TRUE(stored);
    // The waiting first point is not part of the record; just the two finished rulers are.
    EXPECT_EQ(stored->measurements.size(), 2u);
}

TEST_F(ComparisonMPRStateTest, RulerUndoAndDrags)
{
    show("A", test::cubeVolume(100, 1));
    side.addMeasurementPoint(DentalPlane::axial, 0.4, 0.5, kPane);
    side.addMeasurementPoint(DentalPlane::axial, 0.6, 0.5, kPane);
    const ComparisonMeasurement made = side.measurements().at(0);
    undo.undo();
    EXPECT_TRUE(side.measurements().empty());
    // Undo takes the number back along with the ruler, and redo returns the identical ruler with
    // its id and number, so numbering neither skips nor repeats.
    EXPECT_EQ(side.nextMeasurementNumber(), 1);
    undo.redo();
    ASSERT_EQ(side.measurements().size(), 1u);
    EXPECT_EQ(side.measurements()[0], made);
    EXPECT_EQ(side.nextMeasurementNumber(), 2);

    // A drag writes at its end and is one undo step.
    const int steps = undo.count();
    // The second end moves in steps of 2 mm. The last position below 0.8 is 0.78, hence the 78 mm
    // expected once the drag has ended.
    for (double fx = 0.6; fx < 0.8; fx += 0.02)
        side.moveMeasurementPoint(made.id, 1, DentalPlane::axial, fx, 0.5, kPane);
    EXPECT_EQ(store.load("A")->measurements[0].b, (std::vector<double>{60, 50, 50})); // not yet written
    side.endMeasurementDrag();
    EXPECT_NEAR(store.load("A")->measurements[0].b[0], 78, 1e-6);
    EXPECT_EQ(undo.count(), steps + 1);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Перемещение измерения"));
    undo.undo();
    EXPECT_EQ(side.measurements()[0].b, made.b);

    // Clearing a side without rulers registers nothing but restarts the numbering.
    side.deleteMeasurement(made.id);
    ASSERT_TRUE(side.measurements().empty());
    EXPECT_EQ(side.nextMeasurementNumber(), 2);
    const int index = undo.index();
    side.clearMeasurements();
    EXPECT_EQ(undo.index(), index);
    EXPECT_EQ(side.nextMeasurementNumber(), 1);
}

TEST_F(ComparisonMPRStateTest, ResettingALabelPutsItBackAndKeepsTheRuler)
{
    show("A", test::cubeVolume(100, 1));
    side.addMeasurementPoint(DentalPlane::axial, 0.4, 0.5, kPane);
    side.addMeasurementPoint(DentalPlane::axial, 0.6, 0.5, kPane);
    const core::Uuid id = side.measurements().at(0).id;
    // A label is dragged like a ruler's end: the moves change the shown state, and
    // endMeasurementDrag closes the edit.
    side.moveMeasurementLabel(id, DentalPlane::axial, 0.5, 0.3, kPane);
    side.endMeasurementDrag();
    const core::Vec2 moved = side.measurements().at(0).labelOffsetMM;
    ASSERT_NE(moved, core::Vec2{});

    side.resetMeasurementLabel(id);
    ASSERT_EQ(side.measurements().size(), 1u);
    EXPECT_EQ(side.measurements()[0].labelOffsetMM, core::Vec2{});
    EXPECT_EQ(store.load("A")->measurements.size(), 1u);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Перемещение измерения"));
    undo.undo();
    EXPECT_EQ(side.measurements().at(0).labelOffsetMM, moved);

    // A label already in place registers nothing.
    undo.redo();
    // The redo has put the label back in place, so resetting it again has nothing to change. The
    // index would move if a step were pushed.
    const int index = undo.index();
    side.resetMeasurementLabel(id);
    EXPECT_EQ(undo.index(), index);
}

TEST_F(ComparisonMPRStateTest, StoredRulersContinueTheirNumbersAndWarnOfAnotherGrid)
{
    comparison::StoredComparisonMeasurements record;
    record.seriesUID = "A";
    record.volumeGeometry = planning::VolumeGeometryFingerprint{512, 512, 400, {0.2, 0.2, 0.2}};
    // The label offset is stored with one number where two are needed, and such an offset is read
    // as (0, 0).
    for (long long n : {2, 5})
        record.measurements.push_back({core::Uuid::random().toString(), n, "axial", 0, {1, 2, 3}, {4, 5, 6}, {1}});
    // No pane has this plane name, so the ruler is left out on loading and its number with it: the
    // next number is 5 + 1 = 6, not 10.
    record.measurements.push_back({"x", 9, "oblique", 0, {1, 2, 3}, {4, 5, 6}, {}});
    ASSERT_TRUE(store.save(record));
    std::vector<std::string> posted;
    // The shared notices outlive this test while the sink writes into a local vector, so the sink
    // is taken out again right after the load.
    planning::PersistenceNotices::shared().setSink([&](const std::string& m) { posted.push_back(m); });
    show("A", test::cubeVolume(40, 1));
    planning::PersistenceNotices::shared().setSink({});
    ASSERT_EQ(side.measurements().size(), 2u);
    EXPECT_EQ(side.nextMeasurementNumber(), 6);
    EXPECT_EQ(side.measurements()[0].labelOffsetMM, (core::Vec2{0, 0}));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], "Линейки «Сравнения» этого исследования создавались на объёме другого размера (было "
                         "512×512×400, сейчас 40×40×40) — проверьте их положение.");
}

} // namespace
} // namespace quor::comparisonview
