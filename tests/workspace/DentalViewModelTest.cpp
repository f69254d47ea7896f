// SPDX-License-Identifier: LicenseRef-Quor
#include "WorkspaceModelFixture.h"

#include "planning/DentalPlaneGeometry.h"
#include "workspace/model/MprFilterSetting.h"

#include <QSignalSpy>

#include <thread>

namespace quor::workspace::test {
namespace {

using planning::MeasurementTool;

// The test builds its own model on the fixture's store, so it checks the values a new model starts
// with and not what the fixture did to its own model.
TEST_F(ModelFixture, StartsWithStraightViewNoMarkupAndDefaultSizes)
{
    DentalViewModel fresh(store);
    EXPECT_EQ(fresh.paneZooms(), (PlaneMap<double>{{DentalPlane::axial, 1.0}, {DentalPlane::sagittal, 1.0},
                                                   {DentalPlane::coronal, 1.0}}));
    EXPECT_EQ(fresh.rotationMatrix(), volume::Mat3::identity());
    EXPECT_EQ(fresh.crosshairMM(), core::Vec3{});
    EXPECT_EQ(fresh.tool(), MeasurementTool::pan);
    EXPECT_TRUE(fresh.markupSnapshot().isEmpty());
    EXPECT_EQ(fresh.panoramaThicknessMM(), 25.0);
    EXPECT_EQ(fresh.miniscrewSize(), (planning::OrthodonticMiniscrew::Size{1.6, 8.0}));
    EXPECT_EQ(fresh.focusHostPlane(), DentalPlane::axial);
    // The signals are compared with each other and not with fixed values, because a reset is
    // noticed by its value having changed. If two started out equal, a comparison between them
    // could not tell which kind of reset was meant.
    EXPECT_NE(fresh.paneResetSignal(), fresh.volume3DResetSignal());
    EXPECT_NE(fresh.paneResetSignal(), fresh.markupRestoreSignal());
}

// Each setter is called twice with the same argument, and the spy count tells the two kinds apart.
// Crosshair and curve signal once for two calls. Measurements signal twice, although both calls
// pass the same empty map.
TEST_F(ModelFixture, SettersAnnounceOnlyRealChangesExceptTheAlwaysAnnouncedOnes)
{
    QSignalSpy crosshair(model.get(), &DentalViewModel::crosshairMMChanged);
    QSignalSpy measurements(model.get(), &DentalViewModel::measurementsChanged);
    QSignalSpy curve(model.get(), &DentalViewModel::curveChanged);
    model->setCrosshairMM({1, 2, 3});
    model->setCrosshairMM({1, 2, 3});
    model->setMeasurements({});
    model->setMeasurements({});
    model->setCurve(volume::PanoramicCurve{{{1, 2}, {3, 4}}});
    model->setCurve(volume::PanoramicCurve{{{1, 2}, {3, 4}}});
    EXPECT_EQ(crosshair.count(), 1);
    EXPECT_EQ(measurements.count(), 2);
    EXPECT_EQ(curve.count(), 1);
}

// The host plane is the last plane that had focus. It goes from axial to sagittal, ignores the
// cleared focus and returns to axial, which makes two signals for three calls.
TEST_F(ModelFixture, FocusHostFollowsFocusAndStaysWhenCleared)
{
    QSignalSpy host(model.get(), &DentalViewModel::focusHostPlaneChanged);
    model->setFocusedPlane(DentalPlane::sagittal);
    model->setFocusedPlane(std::nullopt);
    EXPECT_EQ(model->focusHostPlane(), DentalPlane::sagittal);
    model->setFocusedPlane(DentalPlane::axial);
    EXPECT_EQ(model->focusHostPlane(), DentalPlane::axial);
    EXPECT_EQ(host.count(), 2);
}

// Calling it with no animation under way must be harmless, so that case comes first and must leave
// the rotation count at 0.
TEST_F(ModelFixture, FinishViewAnimationAppliesTheTargetOnceAndOtherwiseDoesNothing)
{
    QSignalSpy rotation(model.get(), &DentalViewModel::rotationMatrixChanged);
    model->finishViewAnimation();
    EXPECT_EQ(rotation.count(), 0);

    // A running animation consists of two fields, the ticket and the target. The test sets both by
    // hand, so no timer is involved. Finishing has to clear both; a target left behind would be
    // applied again by the next call.
    const TaskTicket animation = model->startTask();
    model->crosshairAnimTask = animation;
    MPRViewState target = model->currentViewState();
    // The target turns the view as well as moving the crosshair, so the rotation spy can show that
    // it was applied exactly once.
    target.rotation = planning::rotationMatrixAboutAxis({0, 0, 1}, 0.5);
    target.crosshair = {5, 6, 7};
    model->viewAnimTarget = target;
    model->finishViewAnimation();
    EXPECT_TRUE(animation.isCancelled());
    EXPECT_FALSE(model->crosshairAnimTask);
    EXPECT_FALSE(model->viewAnimTarget);
    EXPECT_EQ(model->currentViewState(), target);
    EXPECT_EQ(rotation.count(), 1);
}

// The pending target lies at {50, 50, 50} and the reset goes to {10, 20, 30}. The finish call
// after the reset would jump to the old target if resetView left it in place.
TEST_F(ModelFixture, ResetViewDuringAnimationEndsInTheResetStateNotTheTarget)
{
    const TaskTicket animation = model->startTask();
    model->crosshairAnimTask = animation;
    MPRViewState target = model->currentViewState();
    target.crosshair = {50, 50, 50};
    model->viewAnimTarget = target;
    // Tool, focus and selected tooth are moved off their defaults so that their reset can be seen.
    // The ruler is the counterexample: a view reset must not delete markup.
    model->setTool(MeasurementTool::distance);
    model->setFocusedPlane(DentalPlane::coronal);
    model->setSelectedTooth(MPRSelectedTooth{core::Uuid::random(), 36, MPRToothView::Alignment::tilt});
    model->setMeasurements({{DentalPlane::axial, {ruler(0, 1)}}});
    const core::Uuid panoSignal = model->paneResetSignal();

    model->resetView(volume::Mat3::identity(), {10, 20, 30});
    model->finishViewAnimation();

    EXPECT_TRUE(animation.isCancelled());
    EXPECT_EQ(model->crosshairMM(), (core::Vec3{10, 20, 30}));
    for (const DentalPlane plane : kDentalPlanes) {
        EXPECT_EQ(model->paneCenters().at(plane), (core::Vec3{10, 20, 30}));
        EXPECT_EQ(model->paneZooms().at(plane), 1.0);
    }
    EXPECT_EQ(model->tool(), MeasurementTool::pan);
    EXPECT_FALSE(model->focusedPlane());
    // The reset clears the focus the way setFocusedPlane(nullopt) does, so the host plane stays at
    // the last focused plane and does not fall back to axial.
    EXPECT_EQ(model->focusHostPlane(), DentalPlane::coronal);
    EXPECT_FALSE(model->selectedTooth());
    EXPECT_NE(model->paneResetSignal(), panoSignal);
    EXPECT_EQ(model->measurements().at(DentalPlane::axial).size(), 1u);
}

// The return value counts the implants turned, and a turn flips the axis from {0, 0, 1} to {0, 0,
// -1}. The second call gets the same answer from the predicate but returns 0, because the implant
// was already checked. Without that memory, repeated checks would flip it back and forth.
TEST_F(ModelFixture, JawCheckTurnsEachCandidateAtMostOnce)
{
    const planning::DentalImplant a = implantAt(1);
    const planning::DentalImplant b = implantAt(2);
    model->setImplants({a, b});
    const auto againstJaw = [](const planning::DentalImplant&) { return true; };
    EXPECT_EQ(model->turnImplantsByJawModel({a.id}, againstJaw), 1);
    EXPECT_EQ(model->implants()[0].axisDirection, (core::Vec3{0, 0, -1}));
    EXPECT_EQ(model->implants()[1].axisDirection, (core::Vec3{0, 0, 1}));
    EXPECT_EQ(model->turnImplantsByJawModel({a.id}, againstJaw), 0);
    EXPECT_EQ(model->implants()[0].axisDirection, (core::Vec3{0, 0, -1}));
    // The second implant has not been a candidate before, so here the 0 comes from the predicate
    // and not from the memory of earlier checks.
    EXPECT_EQ(model->turnImplantsByJawModel({b.id}, [](const auto&) { return false; }), 0);
}

// True from requestSafetyRun tells the caller to start a run, and true from finishSafetyRun tells
// it to run once more. Three requests during the run collapse into one follow-up: the first finish
// returns true, the second false, and then a new request starts a run again.
TEST_F(ModelFixture, SafetyRequestsDuringARunCauseExactlyOneFollowUp)
{
    EXPECT_TRUE(model->requestSafetyRun());
    EXPECT_FALSE(model->requestSafetyRun());
    EXPECT_FALSE(model->requestSafetyRun());
    EXPECT_FALSE(model->requestSafetyRun());
    EXPECT_TRUE(model->finishSafetyRun());
    EXPECT_FALSE(model->finishSafetyRun());
    EXPECT_TRUE(model->requestSafetyRun());
}

TEST_F(ModelFixture, ResultsOfAnotherSeriesOrGenerationAreDropped)
{
    const TaskTicket old = model->startTask();
    bool applied = false;
    // The result arrives from a worker after the screen moved to another series.
    std::thread worker([&, target = model.get()] { DentalViewModel::deliver(target, old, [&] { applied = true; }); });
    // The join puts the delivery before the change of series. The test therefore covers a result
    // that is already on its way when its ticket is cancelled, and the check has to happen when
    // the result is applied, not when it is sent.
    worker.join();
    bindSeries("S2");
    processEvents();
    EXPECT_FALSE(applied);
    EXPECT_TRUE(old.isCancelled());

    // A ticket taken after the change of series belongs to the current one. Its delivery shows
    // that the drop above was due to the old ticket and not to deliver failing altogether.
    const TaskTicket current = model->startTask();
    DentalViewModel::deliver(model.get(), current, [&] { applied = true; });
    processEvents();
    EXPECT_TRUE(applied);
}

// The test holds its own copy of the ticket, which outlives the model. A worker with such a copy
// can still learn that its result is no longer wanted.
TEST_F(ModelFixture, TeardownCancelsRunningTasks)
{
    const TaskTicket ticket = model->startTask();
    model.reset();
    EXPECT_TRUE(ticket.isCancelled());
}

TEST_F(ModelFixture, NothingIsSavedBeforeTheStoredMarkupWasRestored)
{
    folder.write("measurements/S9.json", R"({"seriesUID": "S9", "implants": []})");
    // The raw text is kept, not the parsed record, so even a rewrite with the same content in
    // another layout would be noticed.
    const std::string before = quor::test::TempDir::read(folder / "measurements/S9.json");
    model->setSeriesId("S9");
    model->setImplants({implantAt(3)});
    model->saveMarkup();
    EXPECT_EQ(quor::test::TempDir::read(folder / "measurements/S9.json"), before);

    // The same saveMarkup call writes once the stored record is loaded and the model is told so.
    // Saving earlier would replace markup the user has never seen on screen.
    store.load("S9");
    model->markMarkupRestored();
    model->saveMarkup();
    EXPECT_EQ(stored("S9").implants.size(), 1u);
}

TEST_F(ModelFixture, SaveWithoutALocationTellsTheUser)
{
    model->setSeriesId("");
    // The markup has to count as restored, or the save would stop at that earlier condition and
    // never get as far as looking for a location.
    model->markMarkupRestored();
    // The notices are shared by the whole process, so other tests may have left some waiting. The
    // test compares with the count before the save, not with a fixed number.
    const std::size_t waiting = planning::PersistenceNotices::shared().waiting().size();
    model->setImplants({implantAt(3)});
    model->saveMarkup();
    ASSERT_EQ(planning::PersistenceNotices::shared().waiting().size(), waiting + 1);
    EXPECT_EQ(planning::PersistenceNotices::shared().waiting().back(),
              "Не удалось определить место для сохранения измерений.");
}

TEST_F(ModelFixture, SaveWritesMarkupAndKeepsOtherMembersOfTheFile)
{
    // The file starts with a curve and a geometry that the test never gives to the model. Both
    // must come through the save unchanged, which means the save merges its markup into the stored
    // record and does not write a new one.
    folder.write("measurements/S1.json",
                 R"({"seriesUID": "S1", "panoramaCurve": [[1, 2], [3, 4]], "volumeGeometry":
                     {"cols": 4, "rows": 4, "slices": 4, "spacingMM": [1, 1, 1]}})");
    model->setMeasurements({{DentalPlane::sagittal, {ruler(1, 5)}}});
    model->setImplants({implantAt(3)});
    model->saveMarkup();
    const planning::StoredSeriesMeasurements record = stored();
    EXPECT_EQ(record.dentalSagittal.size(), 1u);
    EXPECT_TRUE(record.dentalAxial.empty());
    EXPECT_EQ(record.implants.size(), 1u);
    ASSERT_TRUE(record.panoramaCurve);
    EXPECT_EQ(record.panoramaCurve->size(), 2u);
    ASSERT_TRUE(record.volumeGeometry);
    EXPECT_EQ(record.volumeGeometry->cols, 4);
    // The save also brings the model's own copy of the record up to date, so it agrees with the
    // file without another load.
    EXPECT_EQ(model->storedMeasurements().implants.size(), 1u);
}

} // namespace
} // namespace quor::workspace::test

namespace quor::workspace::test {
namespace {

// Only the column count varies, which is enough to make two volumes differ: geometry(8) and
// geometry(4) do not match.
planning::MiniscrewVolumeGeometry geometry(long long cols)
{
    planning::MiniscrewVolumeGeometry g;
    g.grid = {cols, 4, 4, {1, 1, 1}};
    return g;
}

planning::OrthodonticMiniscrew screwAt(double x)
{
    planning::OrthodonticMiniscrew s;
    s.id = core::Uuid::random();
    s.entryMM = {x, 1, 1};
    return s;
}

// The plan in the file was made for 8 columns and the model's volume has 4. The coordinates of the
// two cannot be mixed, so the stored plan stays and the new screw lives only in the model.
TEST_F(ModelFixture, AScrewPlanOfAnotherVolumeIsKeptAndNewScrewsStayOnScreenWithANotice)
{
    planning::StoredSeriesMeasurements record = stored();
    const planning::OrthodonticMiniscrew theirs = screwAt(1);
    record.miniscrewPlan = planning::StoredMiniscrewPlan{geometry(8), {theirs}};
    ASSERT_TRUE(store.save(record));

    model->setMiniscrewGeometry(geometry(4));
    const planning::OrthodonticMiniscrew mine = screwAt(2);
    model->setMiniscrews({mine});
    model->setSelectedMiniscrewID(mine.id);
    const std::size_t waiting = planning::PersistenceNotices::shared().waiting().size();
    model->saveMarkup();

    EXPECT_EQ(stored().miniscrewPlan->screws, std::vector<planning::OrthodonticMiniscrew>{theirs});
    EXPECT_TRUE(model->miniscrewGeometryMismatch());
    EXPECT_EQ(model->miniscrews(), std::vector<planning::OrthodonticMiniscrew>{mine});
    EXPECT_EQ(model->selectedMiniscrewID(), mine.id);
    EXPECT_EQ(planning::PersistenceNotices::shared().waiting().size(), waiting + 1);

    // From now on screws are never written, the rest of the markup is.
    model->setMiniscrews({mine, screwAt(3)});
    // The implant is added along with another screw so that one save shows both halves of the
    // rule: the implant reaches the file, the screws do not.
    model->setImplants({implantAt(4)});
    model->saveMarkup();
    EXPECT_EQ(stored().miniscrewPlan->screws, std::vector<planning::OrthodonticMiniscrew>{theirs});
    EXPECT_EQ(stored().implants.size(), 1u);
    // The second save hits the same mismatch but adds no second notice; the user is told once.
    EXPECT_EQ(planning::PersistenceNotices::shared().waiting().size(), waiting + 1);
}

TEST_F(ModelFixture, ChangedScrewsOfTheSameVolumeAreMergedAndBecomeTheNewBase)
{
    model->setMiniscrewGeometry(geometry(4));
    const planning::OrthodonticMiniscrew screw = screwAt(2);
    model->setMiniscrews({screw});
    model->saveMarkup();
    EXPECT_EQ(stored().miniscrewPlan->screws, std::vector<planning::OrthodonticMiniscrew>{screw});
    // savedMiniscrews is the state that later changes are measured against. It has to follow each
    // successful save, so that a screw missing from the next list counts as removed by the user.
    EXPECT_EQ(model->savedMiniscrews, std::vector<planning::OrthodonticMiniscrew>{screw});
    // Removing the last screw removes the plan from the file.
    model->setMiniscrews({});
    model->saveMarkup();
    EXPECT_FALSE(stored().miniscrewPlan);
    EXPECT_TRUE(model->savedMiniscrews.empty());
}

TEST(MprFilterSettingTest, UnknownStoredModesReadAsNone)
{
    // Modes 0 to 2 are kept and everything else reads as 0, including negative values and numbers
    // too large for an int. Only the first element names std::pair; the others take the type
    // deduced from it.
    for (const auto& [stored, expected] : {std::pair{0LL, 0}, {1LL, 1}, {2LL, 2}, {3LL, 0}, {-1LL, 0}, {1LL << 40, 0}})
        EXPECT_EQ(storedFilterMode(stored), expected) << stored;
}

} // namespace
} // namespace quor::workspace::test
