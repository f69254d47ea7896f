// SPDX-License-Identifier: LicenseRef-Quor
#include "DentalViewFixture.h"

#include "planning/MeasurementsStore.h"
#include "planning/PersistenceNotices.h"
#include "teeth/SeriesFindings.h"
#include "ui/QuorBanner.h"
#include "workspace/screen/DentalBuildPlaceholder.h"
#include "workspace/actions/PaneNavigation.h"
#include "workspace/bars/ImplantBarRules.h"
#include "workspace/bars/MPRToolbar.h"
#include "workspace/bars/ToolbarHost.h"

#include "report/ToothReportSheet.h"
#include "teeth/ReportTeeth.h"
#include "teeth/ToothLabel.h"
#include "teeth/ToothSection.h"

#include <QtCore/QElapsedTimer>

#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

namespace quor::workspace::test {
namespace {

using planning::DentalImplant;
using planning::MeasurementTool;

// Returns the raw content of a file as a string. No path, a missing file and an empty file all
// give an empty string, so a caller that compares two results to prove a file unchanged has to
// assert first that the content is not empty.
std::string fileBytes(const std::optional<std::filesystem::path>& path)
{
    // The optional is tested before it is dereferenced; the short circuit keeps `*path` from being
    // evaluated when there is no path.
    if (!path || !std::filesystem::exists(*path))
        return {};
    // Binary mode keeps line ends as they are on disk, so two results compare byte for byte on
    // every platform.
    std::ifstream in(*path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Writes an annotation file for `seriesID` holding one implant at x = 3.
void storeOneImplant(const std::string& seriesID)
{
    auto& store = planning::MeasurementsStore::shared();
    store.load(seriesID);
    planning::DentalMarkupWrite write;
    // The write is filed under this ID, and the tests read it back through `load(seriesID)` or
    // `fileURL(seriesID)` with the same ID.
    write.seriesUID = seriesID;
    DentalImplant implant;
    implant.id = core::Uuid::random();
    // Lies away from (10, 10, 10), the centre of the default test volume, so a restored implant
    // cannot be taken for one placed at the crosshair.
    implant.centerMM = {3, 3, 3};
    write.implants = {implant};
    store.saveDentalMarkup(write);
}

// Builds a distance measurement along x with a fresh ID. The pane points and the world points
// describe the same segment: `ruler(1, 2)` runs from (1, 0) to (2, 0) in the pane and from (1, 0,
// 0) to (2, 0, 0) in space. Tests that need a measurement without world points reset `worldPoints`
// afterwards.
planning::Measurement ruler(double x0, double x1)
{
    planning::Measurement m;
    m.id = core::Uuid::random();
    m.tool = planning::MeasurementTool::distance;
    m.points = {{x0, 0}, {x1, 0}};
    m.worldPoints = std::vector<core::Vec3>{{x0, 0, 0}, {x1, 0, 0}};
    return m;
}

// Searches all descendants of the screen for a widget of the given class and gives null when there
// is none. Tests use it to learn which content the screen shows at the moment.
template <typename Widget>
Widget* contentOf(DentalView& view)
{
    return view.findChild<Widget*>();
}

// ---- lifecycle --------------------------------------------------------------------------

TEST_F(DentalViewFixture, LoadAppliesTheStartingGeometryAndDefaults)
{
    volume::Volume v = smallVolume();
    // Differs on purpose from the 400/1500 window expected below: a screen that took over the
    // volume's suggestion would fail the first check.
    v.suggestedWindow = {100.0, 0.0};
    volumes["A"] = v;
    DentalView& screen = openLoaded("A");
    EXPECT_EQ(screen.window(), (volume::SliceRenderer::Window{400.0, 1500.0}));
    // The default volume has 80 voxels of 0.25 mm along each axis, which makes 20 mm, so its
    // middle is at 10 on each axis. Crosshair and pane centres both start there.
    EXPECT_EQ(screen.vm().crosshairMM(), (core::Vec3{10, 10, 10}));
    EXPECT_EQ(screen.vm().paneCenters().at(DentalPlane::sagittal), (core::Vec3{10, 10, 10}));
    EXPECT_EQ(screen.vm().rotationMatrix(), volume::Mat3::identity());
    EXPECT_TRUE(screen.vm().openPreview().isNull());
    // Fresh settings.
    EXPECT_EQ(screen.fourthPane(), FourthPane::volume3D);
    // A radius: the slider's setter takes a diameter, so this default corresponds to a tube 3 mm
    // wide.
    EXPECT_DOUBLE_EQ(screen.nerveTubeRadius(), 1.5);
    EXPECT_DOUBLE_EQ(screen.nerveSafetyMargin(), 2.0);
    EXPECT_DOUBLE_EQ(screen.implantDiameter(), 4.0);
    EXPECT_DOUBLE_EQ(screen.implantLength(), 10.0);
    EXPECT_EQ(screen.mprFilterMode(), 0);
    EXPECT_DOUBLE_EQ(screen.slabMM(), 0.0);
    EXPECT_EQ(screen.slabMode(), render::MprSlabMode::mip);
    // Markup of a first opening: three empty planes.
    EXPECT_EQ(screen.vm().measurements().size(), 3u);
    EXPECT_FALSE(screen.vm().panoramaCurveFromStore);
    // The tour starts with the first volume of a fresh installation.
    EXPECT_TRUE(screen.coachActive());
}

TEST_F(DentalViewFixture, AStoredFilterOutOfRangeReachesTheToolbarAndPanesAsNoFilter)
{
    DentalView& screen = openLoaded("A");
    // Pairs of a raw settings value and the filter that must come out of it. The large number is
    // 2^32 + 1: cut down to 32 bits it would become 1, a valid filter, so expecting 0 proves that
    // the range is checked on the full value. Text that reads as a number counts as that number,
    // other text as no filter.
    const struct {
        QVariant stored;
        int shown;
    } cases[] = {{1, 1}, {2, 2}, {3, 0}, {-1, 0}, {QVariant::fromValue(4294967297LL), 0}, {QStringLiteral("2"), 2},
                 {QStringLiteral("шум"), 0}};
    for (const auto& c : cases) {
        // The setting changes while the screen is open. Both getters must follow at once, without
        // a reload and without events being processed.
        defaults.setValue(QStringLiteral("mprFilterMode"), c.stored);
        EXPECT_EQ(screen.mprFilterMode(), c.shown) << c.stored.toString().toStdString();
        EXPECT_EQ(screen.toolbarState().filterMode, c.shown) << c.stored.toString().toStdString();
    }
}

TEST_F(DentalViewFixture, OrientationUnreliableGeometryAndStoredFourthPane)
{
    defaults.setValue(QStringLiteral("dentalFourthPane"), QStringLiteral("volume"));
    volume::Volume v = smallVolume();
    v.hasOrientation = true;
    // The columns are the images of the voxel axes: x goes to (0, 1, 0) and y to (-1, 0, 0), a
    // quarter turn about z. A matrix that is not symmetric is needed here, because with the
    // identity a transposed and an untransposed result would look alike.
    v.voxelToLPS = volume::Mat3::fromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    // This flag alone must make the screen refuse implants and drop a measuring tool, as the
    // checks after the load show.
    v.hasReliableSliceGeometry = false;
    volumes["A"] = v;
    work.release("A");
    view = std::make_unique<DentalView>(byID.at("A"), *store, &undo, &defaults);
    // Chosen before the load starts, so that the load itself has to take the tool back to pan.
    // That is why the screen is built by hand here and not through `openLoaded`.
    view->setTool(MeasurementTool::distance);
    view->startVolumeLoad();
    ASSERT_TRUE(waitUntil([this] { return view->vm().volume() != nullptr; }));
    // The transpose of a rotation is its inverse, so the screen's matrix undoes the volume's: (1,
    // 0, 0) is sent to (0, 1, 0) by `voxelToLPS` and back to (1, 0, 0) by `rotationMatrix()`.
    EXPECT_EQ(view->vm().rotationMatrix(), v.voxelToLPS.transposed());
    EXPECT_EQ(view->vm().tool(), MeasurementTool::pan);
    EXPECT_EQ(view->fourthPane(), FourthPane::volume3D);
    // No implant on a volume whose geometry cannot be trusted.
    EXPECT_FALSE(view->placeImplant({10, 10, 10}, {0, 0, 1}));
}

TEST_F(DentalViewFixture, FailedBuildShowsItsSentence)
{
    // Has to be in place before the load starts, since the build that runs for "A" is the one that
    // must end in an error.
    failing.insert("A");
    work.release("A");
    view = std::make_unique<DentalView>(byID.at("A"), *store, &undo, &defaults);
    // The placeholder is the content from construction on, before any load has been asked for.
    EXPECT_TRUE(contentOf<DentalBuildPlaceholder>(*view));
    view->startVolumeLoad();
    ASSERT_TRUE(waitUntil([this] { return view->vm().buildError().has_value(); }));
    EXPECT_EQ(view->vm().buildError()->toStdString(),
              LibraryStore::BuildError::of(LibraryStore::BuildError::Kind::empty).message());
    // The error in the view model and the widget that shows it need not appear in the same turn of
    // the event loop, so the note is waited for separately.
    EXPECT_TRUE(waitUntil([this] { return contentOf<ui::QuorFailureNote>(*view) != nullptr; }));
    EXPECT_FALSE(view->vm().volume());
}

TEST_F(DentalViewFixture, AHiddenScreenKeepsLoadingButItsStoppedContentAppliesNothing)
{
    // A mode switch only hides the kept-alive screen: its load goes on and the volume is
    // there when the user comes back.
    view = std::make_unique<DentalView>(byID.at("A"), *store, &undo, &defaults);
    // Showing the screen is enough to start its load: there is no `startVolumeLoad()` here, unlike
    // in the tests whose screen stays invisible.
    view->show();
    // Hiding has to meet a build that is already running; without this wait the test could pass on
    // a load that had not begun.
    ASSERT_TRUE(waitUntil([this] { return *started >= 1; }));
    view->hide();
    work.release("A");
    ASSERT_TRUE(waitUntil([this] { return view->vm().volume() != nullptr; }));

    // The content going away (series switch, teardown) stops the load: a build that
    // ends afterwards changes nothing.
    auto other = std::make_unique<DentalView>(byID.at("B"), *store, &undo, &defaults);
    // This screen is never shown, so its load is started by hand.
    other->startVolumeLoad();
    // The counters add up over both series: the first start was A's, the second is B's.
    ASSERT_TRUE(waitUntil([this] { return *started >= 2; }));
    other->stopWorkspaceTasks();
    work.release("B");
    // The build is allowed to end before anything is checked. The event rounds that follow deliver
    // whatever the finished build may have posted, so a null volume means the result was dropped
    // and not merely that it is late.
    ASSERT_TRUE(waitUntil([this] { return *finished >= 2; }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(other->vm().volume(), nullptr);
    // Progress counts as a result too: a stopped load must not leave a partly filled bar behind.
    EXPECT_EQ(other->vm().buildProgress(), 0.0);
}

// ---- series switch ------------------------------------------------------------------------

TEST_F(DentalViewFixture, SeriesSwitchDuringTheBuildKeepsNothingOfTheOldSeries)
{
    // Both series get a markup file of one implant before any screen opens, so markup of A that
    // leaked into B would show up as a second implant.
    storeOneImplant("A");
    storeOneImplant("B");
    const auto fileA = planning::MeasurementsStore::shared().fileURL("A");
    const auto fileB = planning::MeasurementsStore::shared().fileURL("B");
    const std::string bytesA = fileBytes(fileA);
    const std::string bytesB = fileBytes(fileB);
    // `fileBytes` returns an empty string for a missing file. Without this check two missing files
    // would pass for two unchanged ones.
    ASSERT_FALSE(bytesA.empty());

    view = std::make_unique<DentalView>(byID.at("A"), *store, &undo, &defaults);
    view->startVolumeLoad();
    // A's build is now running and stays held until its release below. The assignment that follows
    // constructs B's screen first and destroys A's afterwards, so for a moment both exist.
    ASSERT_TRUE(waitUntil([this] { return *started >= 1; }));
    // Another series opens in a screen of its own; the old one goes while its build runs.
    view = std::make_unique<DentalView>(byID.at("B"), *store, &undo, &defaults);
    view->startVolumeLoad();
    EXPECT_EQ(view->vm().seriesId(), "B");
    // A is released only after its screen has gone, so its build ends with nobody to receive the
    // volume.
    work.release("A");
    work.release("B");
    ASSERT_TRUE(waitUntil([this] { return view->vm().volume() != nullptr; }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // B's own markup, nothing of A; neither file was rewritten.
    ASSERT_EQ(view->vm().implants().size(), 1u);
    EXPECT_EQ(view->vm().implants()[0].centerMM, (core::Vec3{3, 3, 3}));
    EXPECT_EQ(fileBytes(fileA), bytesA);
    EXPECT_EQ(fileBytes(fileB), bytesB);
}

TEST_F(DentalViewFixture, SeriesSwitchDropsRunningNumberingAirwayAndReport)
{
    DentalView& screen = openLoaded("A");
    // The implant matters for the report: with one present the report waits for the tooth
    // segmentation, so it is still preparing when the series changes. Without an implant it would
    // be ready at once.
    ASSERT_TRUE(screen.placeImplant({10, 10, 10}, {0, 0, 1}));
    screen.startTeethNumbering();
    screen.toggleAirway();
    screen.prepareReport();
    // All three jobs depend on the held "seg" work and are therefore still running at this point.
    EXPECT_TRUE(screen.teethNumbering());
    EXPECT_TRUE(screen.airwayRunning());
    EXPECT_TRUE(screen.reportPreparing());

    const auto findingsB = teeth::FindingsStore::shared().fileURL("B");
    // Usually an empty string, because B has no file yet. The comparison at the end then proves
    // that no file was created.
    const std::string markupB = fileBytes(planning::MeasurementsStore::shared().fileURL("B"));
    // Another series opens in a screen of its own; A's goes with its work still running.
    DentalView& other = openLoaded("B");
    // The segmentation ends after the switch, which is the moment a late result could reach the
    // wrong screen.
    work.release("seg");
    // There is no event to wait for when the expected outcome is that nothing happens, so the loop
    // gives at least 100 ms (50 rounds of 2 ms) for late results to arrive and be handled.
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    EXPECT_FALSE(other.teethNumbering());
    EXPECT_FALSE(other.airwayRunning());
    EXPECT_EQ(other.airway(), nullptr);
    EXPECT_FALSE(other.reportPreparing());
    EXPECT_FALSE(other.reportData().has_value());
    EXPECT_TRUE(other.toothLabels().empty());
    EXPECT_TRUE(other.vm().implants().empty());
    EXPECT_FALSE(other.vm().autoTraceMessage().has_value());
    // A numbering result of A saved under the series now on screen would have created this file.
    EXPECT_FALSE(findingsB && std::filesystem::exists(*findingsB));
    EXPECT_EQ(fileBytes(planning::MeasurementsStore::shared().fileURL("B")), markupB);
}

// ---- numbering, airway and report without a segmentation model ---------------------------

TEST_F(DentalViewFixture, AIActionsTakeTheModelDidNotLoadPath)
{
    DentalView& screen = openLoaded("A");
    // The fixture has no segmentation set in this test, so the released work ends without one.
    // That is the case the screen reports as a model that did not load.
    work.release("seg");
    screen.startTeethNumbering();
    screen.startTeethNumbering(); // one numbering at a time
    ASSERT_TRUE(waitUntil([&] { return !screen.teethNumbering(); }));
    EXPECT_EQ(screen.vm().autoTraceMessage(), QStringLiteral("Модель нумерации не загрузилась"));
    EXPECT_TRUE(screen.toothLabels().empty());

    screen.toggleAirway();
    // The outcome pointer is set even on failure; the reason is in `kind`. A non-null `airway()`
    // therefore does not mean that there is a profile to draw.
    ASSERT_TRUE(waitUntil([&] { return screen.airway() != nullptr; }));
    EXPECT_EQ(screen.airway()->kind, anatomy::AirwayAnalysis::Outcome::Kind::noModel);
    EXPECT_FALSE(screen.shownAirwayProfile());
    // The first toggle ran the analysis, this one hides it and the next shows it again. Since the
    // outcome is kept, the last toggle must not start a new run.
    screen.toggleAirway();
    EXPECT_FALSE(screen.airwayShown());
    screen.toggleAirway();
    EXPECT_TRUE(screen.airwayShown());
    EXPECT_FALSE(screen.airwayRunning()); // the outcome is reused

    // Goes through the toolbar's command dispatch and so covers the route from a command to the
    // tracing as well.
    screen.toolbarHost().perform(ToolbarCommand::startAutoCanalTrace);
    ASSERT_TRUE(waitUntil([&] { return !screen.vm().autoCanalRunning(); }));
    EXPECT_EQ(screen.vm().autoTraceMessage(), QStringLiteral("Модель разметки не загрузилась"));
    EXPECT_TRUE(screen.vm().nerveCanals().empty());

    // Without implants the report does not wait for teeth.
    screen.prepareReport();
    // No wait before this check: without implants `prepareReport()` gathers and presents the
    // report before it returns.
    EXPECT_FALSE(screen.reportPreparing());
    ASSERT_TRUE(screen.reportData().has_value());
    EXPECT_TRUE(screen.reportData()->implants.empty());
    EXPECT_EQ(reportsPresented, 1);
    screen.clearReportData();
    EXPECT_FALSE(screen.reportData().has_value());
}

TEST_F(DentalViewFixture, TheStudyReportIsGatheredFromTheScreen)
{
    volume::Volume filled = smallVolume();
    // The buffer gets exactly `voxelCount()` values so that it matches the volume's dimensions.
    // With the same value everywhere, no result depends on where a slice or an implant lies.
    filled.data = volume::VoxelBuffer(std::vector<std::uint16_t>(filled.voxelCount(), 700));
    volumes["A"] = filled;
    DentalView& screen = openLoaded("A");
    work.release("seg"); // no segmentation: roots are judged by density
    // Diameter and length are not set, so the size expected below, 4.0 by 10 mm, comes from the
    // implant's own defaults.
    planning::DentalImplant implant;
    implant.id = core::Uuid::random();
    implant.centerMM = {10, 10, 10};
    // A canal that is not finalized. It is listed among the report's nerves but does not count for
    // the safety check, hence the level of -1 and the warning about a missing finalized canal.
    planning::NerveCanal draft;
    draft.id = core::Uuid::random();
    draft.side = planning::NerveCanal::Side::right;
    draft.pointsMM = {{2, 2, 2}, {4, 4, 4}, {6, 6, 6}};
    draft.tubeRadiusMM = 1.25;
    screen.vm().setImplants({implant});
    screen.vm().setNerveCanals({draft});
    // Slab thickness and mode are changed from their defaults, so the report is gathered from a
    // screen that is not in its starting state.
    screen.setSlabMM(1.0);
    screen.setSlabMode(render::MprSlabMode::minip);
    std::vector<teeth::ToothLabel> labels(2);
    labels[0].fdi = 36;
    // A label with number 0 is not a numbered tooth. The report leaves it out, which is why one
    // tooth is expected from two labels.
    labels[1].fdi = 0;
    screen.setToothLabels(labels);

    screen.prepareReport();
    ASSERT_TRUE(waitUntil([&] { return screen.reportData().has_value(); }));
    EXPECT_EQ(reportsPresented, 1);
    const report::ReportData& data = *screen.reportData();
    // 80 voxels of 0.25 mm give the 20 mm in the next line.
    EXPECT_EQ(data.scan.dims, QStringLiteral("80 × 80 × 80 вокс"));
    EXPECT_EQ(data.scan.fovMM, QStringLiteral("20 × 20 × 20 мм"));
    ASSERT_EQ(data.implants.size(), 1u);
    // The report numbers implants from 1, while the list itself is indexed from 0.
    EXPECT_EQ(data.implants[0].index, 1);
    EXPECT_EQ(data.implants[0].size, QStringLiteral("Ø4.0 × 10 мм"));
    EXPECT_EQ(data.implants[0].position, QStringLiteral("—"));
    EXPECT_EQ(data.implants[0].safety, QStringLiteral("Не проверено — нет финализированного НЧК"));
    EXPECT_EQ(data.implants[0].safetyLevel, -1);
    ASSERT_EQ(data.nerves.size(), 1u);
    EXPECT_EQ(data.nerves[0].side, QStringLiteral("Правый"));
    EXPECT_EQ(data.nerves[0].points, 3);
    ASSERT_EQ(data.teeth.size(), 1u);
    EXPECT_EQ(data.teeth[0].fdi, 36);
    // The IDs are collected into a list and compared as a whole, so an extra warning or a changed
    // order fails as well as a missing one.
    std::vector<QString> warnings;
    for (const auto& w : data.warnings)
        warnings.push_back(w.id);
    EXPECT_EQ(warnings, (std::vector<QString>{QStringLiteral("orientation-unconfirmed"),
                                              QStringLiteral("implant-no-finalized-canal"),
                                              QStringLiteral("implant-roots-by-density")}));
    // Stops the test before the indexing below. The three planes come first and in this order;
    // further snapshots may follow them.
    ASSERT_GE(data.snapshots.size(), 3u);
    EXPECT_EQ(data.snapshots[0].label, QStringLiteral("Axial"));
    EXPECT_EQ(data.snapshots[1].label, QStringLiteral("Sagittal"));
    EXPECT_EQ(data.snapshots[2].label, QStringLiteral("Coronal"));
    EXPECT_EQ(data.snapshots[0].image.size(), QSize(760, 760));
    // `right(8)` gives the last eight characters, or the whole ID when it is shorter.
    EXPECT_EQ(data.seriesShortID, QString::fromStdString(screen.seriesID()).right(8));
    EXPECT_TRUE(data.clinicName.isEmpty());
    EXPECT_FALSE(data.airway);
}

TEST_F(DentalViewFixture, ACustomImplantSizeReadsTheSameOnTheToolbarAndInTheReport)
{
    DentalView& screen = openLoaded("A");
    work.release("seg");
    ASSERT_TRUE(screen.placeImplant({10, 10, 10}, {0, 0, 1}));
    ASSERT_TRUE(screen.placeImplant({12, 10, 10}, {0, 0, 1}));
    // The second implant is the selected one: the custom sizes go to it alone.
    screen.setImplantDiameter(3.75);
    screen.setImplantLength(12.5);
    // The title and the report line are formatted in different places and must agree. A format
    // with one decimal would turn 3.75 into 3.8 on one side. Whole sizes keep the short form: 4.0
    // and 10 for the first implant.
    EXPECT_EQ(ImplantBarRules::diameterTitle(screen.toolbarState()), QStringLiteral("Ø 3.75"));
    EXPECT_EQ(ImplantBarRules::lengthTitle(screen.toolbarState()), QStringLiteral("L 12.5"));

    screen.prepareReport();
    ASSERT_TRUE(waitUntil([&] { return screen.reportData().has_value(); }));
    const auto& implants = screen.reportData()->implants;
    // Guards the two index accesses. The first implant must still have the default size, the
    // second the custom one.
    ASSERT_EQ(implants.size(), 2u);
    EXPECT_EQ(implants[0].size, QStringLiteral("Ø4.0 × 10 мм"));
    EXPECT_EQ(implants[1].size, QStringLiteral("Ø3.75 × 12.5 мм"));
}

TEST_F(DentalViewFixture, TheToothReportSheetSlicesThroughTheCrosshairWhenNoToothIsFound)
{
    volume::Volume filled = smallVolume();
    filled.data = volume::VoxelBuffer(std::vector<std::uint16_t>(filled.voxelCount(), 700));
    volumes["A"] = filled;
    DentalView& screen = openLoaded("A");
    work.release("seg"); // no segmentation: no teeth
    // Creates the sheet before it returns; its data arrives later.
    screen.setShowToothReport(true);
    report::ToothReportSheet* sheet = screen.toothReportSheet();
    ASSERT_TRUE(sheet);
    // Data alone is not enough: while `building()` is still true, the data on the sheet may yet be
    // replaced.
    ASSERT_TRUE(waitUntil([&] { return sheet->data().has_value() && !sheet->building(); }));
    // Refers into the sheet, so it is read only before the sheet is closed below.
    const report::ToothReportData& data = *sheet->data();
    EXPECT_EQ(data.toothLabel, QStringLiteral("Текущая точка (перекрестие)"));
    // 11 slices at a step of 1 mm cover 10 mm from the first to the last, each showing a window of
    // 36 mm.
    EXPECT_EQ(data.paramsLine, QStringLiteral("шаг 1 мм · окно 36 мм · 11 срезов/проекция"));
    // Name, ID and study date are all absent from the header, and each one prints as a dash.
    EXPECT_EQ(data.patientLine, QStringLiteral("— · ID — · —"));
    EXPECT_EQ(data.seriesShortID, QString::fromStdString(screen.seriesID()).right(8));
    ASSERT_EQ(data.planes.size(), 3u);
    for (const auto& series : data.planes) {
        ASSERT_EQ(series.thumbs.size(), 11u);
        EXPECT_EQ(series.thumbs.front().image.size(), QSize(512, 512));
    }
    EXPECT_TRUE(data.overview);
    ASSERT_FALSE(data.warnings.empty());
    EXPECT_EQ(data.warnings.front().id, QStringLiteral("orientation-unconfirmed"));
    // Closing the sheet turns the screen's flag off; turning it on again opens a new one.
    sheet->reject();
    EXPECT_FALSE(screen.showToothReport());
    EXPECT_FALSE(screen.toothReportSheet());
}

// Two upper molars side by side, 17 long and 18 shorter and set higher, so that 18's
// centre (halfway along it) lies nearer a point high in 17 than 17's own centre does.
TEST_F(DentalViewFixture, TheToothReportSheetOpensOnTheToothTheCrosshairIsIn)
{
    volume::Volume filled = smallVolume();
    filled.data = volume::VoxelBuffer(std::vector<std::uint16_t>(filled.voxelCount(), 700));
    volumes["A"] = filled;
    DentalView& screen = openLoaded("A");
    work.release("seg");
    // Makes the surface of an upright cylinder: 21 rings of 8 points, 168 in all. Ring 0 lies half
    // the length below the centre, ring 20 half the length above it.
    const auto cylinder = [](core::Vec3 centre, double length, double radius) {
        std::vector<core::Float3> points;
        for (int ring = 0; ring <= 20; ++ring)
            for (int k = 0; k < 8; ++k) {
                // Eight steps of 45 degrees; the first point lies exactly on the +x side.
                const double a = k * std::numbers::pi / 4.0;
                // Dividing by 20.0 keeps the fraction: an integer division would put rings 0 to 19
                // all at the bottom end.
                const core::Vec3 p =
                    centre + core::Vec3{radius * std::cos(a), radius * std::sin(a), length * (ring / 20.0 - 0.5)};
                points.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
            }
        return points;
    };
    std::vector<teeth::ToothLabel> labels(2);
    teeth::ToothSections sections;
    // With radius 3.5, tooth 17 spans x from 2.5 to 9.5 and, being 16 long, z from 2 to 18. Tooth
    // 18 spans x from 10.5 to 17.5 and, being 12 long, z from 7 to 19. They do not overlap.
    const std::pair<int, core::Vec3> molars[] = {{17, {6, 10, 10}}, {18, {14, 10, 13}}};
    for (std::size_t i = 0; i < 2; ++i) {
        labels[i].id = core::Uuid::random();
        labels[i].fdi = molars[i].first;
        const core::Vec3 c = molars[i].second;
        labels[i].centroidMM = {c.x, c.y, c.z};
        // Sections are keyed by the label's ID, so a label without an ID of its own could not be
        // matched to its shape.
        sections[labels[i].id] = teeth::ToothSection::fromPoints(cylinder(c, i == 0 ? 16 : 12, 3.5));
    }
    screen.setToothLabels(labels);
    screen.setToothSections(sections);
    // Inside 17: 3.2 mm from its axis, less than the radius of 3.5, and z = 16 lies below its top
    // at 18. Outside 18, which begins at x = 10.5.
    const core::Vec3 inSeventeen{9.2, 10, 16};
    // Makes sure the test can tell the two rules apart: the point is 6.8 mm from the centre of 17
    // but about 5.7 mm from that of 18. Choosing the nearest centre would give 18. Whoever changes
    // the shapes has to keep this true.
    ASSERT_LT(core::distance(inSeventeen, molars[1].second), core::distance(inSeventeen, molars[0].second));
    // Set before the sheet opens, because the sheet chooses its first tooth from the crosshair.
    screen.vm().setCrosshairMM(inSeventeen);

    screen.setShowToothReport(true);
    report::ToothReportSheet* sheet = screen.toothReportSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->data().has_value() && !sheet->building(); }));
    EXPECT_EQ(sheet->selectedFDI(), 17);
    EXPECT_EQ(sheet->data()->toothLabel, QStringLiteral("Зуб 17"));
    sheet->reject();
}

// DICOM writes "^" between the parts of a person's name; both reports print blanks there
// (a name of separators alone is no name in the study report), while the stored header
// keeps its own form.
TEST_F(DentalViewFixture, BothReportsPrintThePatientNameWithBlanksForTheDicomSeparators)
{
    // One header name with the text each report must print for it: `study` is the name alone,
    // `toothLine` the whole patient line of the tooth sheet.
    struct Case {
        const char* stored;
        const char* study;
        const char* toothLine;
    };
    // The leading blank of the third name must survive, so neither report trims. The last name
    // shows the difference between the two: the study report falls back to a dash, while the tooth
    // line keeps two blanks for the two separators, followed by the blank that belongs to the dot.
    const Case cases[] = {
        {"Иванов^Иван^Петрович", "Иванов Иван Петрович", "Иванов Иван Петрович · ID 42 · 2024-03-05"},
        {"Petrov^Ivan", "Petrov Ivan", "Petrov Ivan · ID 42 · 2024-03-05"},
        {" Сидорова", " Сидорова", " Сидорова · ID 42 · 2024-03-05"},
        {"^^", "—", "   · ID 42 · 2024-03-05"},
    };
    volume::Volume filled = smallVolume();
    filled.data = volume::VoxelBuffer(std::vector<std::uint16_t>(filled.voxelCount(), 700));
    volumes["A"] = filled;
    // Released once for all cases: the name stays released until `hold` is called.
    work.release("seg");
    for (const Case& c : cases) {
        dicom::DicomMetadata header;
        header.patientName = c.stored;
        header.patientID = "42";
        // The header holds the date as eight digits; the tooth line prints it as 2024-03-05.
        header.studyDate = "20240305";
        // The screen takes its header from the series object, so the entry is replaced before the
        // screen opens.
        byID["A"] = seriesNamed("A", header);
        DentalView& screen = openLoaded("A");

        screen.prepareReport();
        ASSERT_TRUE(waitUntil([&] { return screen.reportData().has_value(); })) << c.stored;
        EXPECT_EQ(screen.reportData()->patient.name, QString::fromUtf8(c.study)) << c.stored;
        EXPECT_EQ(screen.reportData()->patient.id, QStringLiteral("42"));

        screen.setShowToothReport(true);
        report::ToothReportSheet* sheet = screen.toothReportSheet();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(waitUntil([&] { return sheet->data().has_value() && !sheet->building(); })) << c.stored;
        EXPECT_EQ(sheet->data()->patientLine, QString::fromUtf8(c.toothLine)) << c.stored;
        sheet->reject();
        // Checked after both reports were made: the separators are replaced in the printed text,
        // not in the series.
        EXPECT_EQ(screen.series()->files().front()->metadata().patientName, c.stored) << "the header is not changed";
        // Each case starts with no screen left over from the case before.
        view.reset();
    }
}

TEST_F(DentalViewFixture, WithoutAVolumeTheToothReportIsEmptyAndHasNoTeeth)
{
    DentalView screen(byID.at("B"), *store, &undo, &defaults); // its volume is never built
    // Filled by the callback through a reference, which works here because the call completes
    // before this test goes on.
    std::optional<report::ToothReportData> built;
    // The tooth is given by the caller, so its label has to appear in the result although there is
    // no volume to slice.
    screen.buildToothReport({{}, QStringLiteral("Зуб 36"), 10, 36, std::nullopt}, nullptr,
                            [&](report::ToothReportData data) { built = std::move(data); });
    ASSERT_TRUE(built); // at once
    EXPECT_EQ(built->toothLabel, QStringLiteral("Зуб 36"));
    EXPECT_TRUE(built->planes.empty());
    EXPECT_TRUE(built->paramsLine.isEmpty());
    EXPECT_FALSE(built->overview);
    std::optional<teeth::ReportTeeth> teeth;
    // The callback must run even without a volume. A caller waiting for the list of teeth would
    // otherwise wait forever.
    screen.loadToothReportTeeth([&](teeth::ReportTeeth found) { teeth = std::move(found); });
    ASSERT_TRUE(teeth);
    EXPECT_TRUE(teeth->isEmpty());
}

TEST_F(DentalViewFixture, ThePanoramaArchIsFittedOnceFromTheSegmentationTheImplantToolAsksFor)
{
    // An empty result, but a result: unlike in the tests without a segmentation, the arch fit has
    // something to be called with.
    segmentation = std::make_shared<const library::SegmentationResult>();
    DentalView& screen = openLoaded("A");
    const volume::PanoramicCurve fitted{{{1, 2}, {3, 4}, {5, 6}}};
    // Atomic because the fitter may run on another thread than the one that reads the counter.
    std::atomic<int> fits = 0;
    std::atomic<const library::SegmentationResult*> given = nullptr;
    // Stands in for the real fit. It notes how often it ran and the address of the segmentation it
    // got, so the test can tell the shared object from a copy.
    screen.setArchFitter([&](const volume::Volume&, const library::SegmentationResult& used, const TaskTicket&) {
        ++fits;
        given = &used;
        return std::optional(fitted);
    });
    // Gives late work at least 40 ms (20 rounds of 2 ms) to show itself, for the checks that
    // something did not happen.
    const auto settle = [] {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
    };
    const volume::PanoramicCurve before = screen.vm().curve();
    // Choosing the implant tool is what asks for the segmentation; opening the series alone does
    // not put the fit in motion.
    screen.setTool(planning::MeasurementTool::implant);
    settle();
    EXPECT_EQ(fits, 0) << "the fit waits for the segmentation";
    EXPECT_EQ(screen.vm().curve(), before);

    work.release("seg");
    ASSERT_TRUE(waitUntil([&] { return screen.vm().curve() == fitted; }));
    // The fitter must be handed the very object the segmentation step produced.
    EXPECT_EQ(given.load(), segmentation.get());

    // Later requests for the segmentation (the tool again, the numbering) fit nothing more.
    screen.setTool(planning::MeasurementTool::pan);
    screen.setTool(planning::MeasurementTool::implant);
    screen.startTeethNumbering();
    ASSERT_TRUE(waitUntil([&] { return !screen.teethNumbering(); }));
    settle();
    // Still one, after the tool was chosen twice and the numbering had used the same segmentation.
    EXPECT_EQ(fits, 1);
}

// The report's panorama is cut along the arch fitted through the teeth; a report asked
// before the fit has ended waits for it, also when the fit finds no arch.
TEST_F(DentalViewFixture, TheStudyReportWaitsForTheArchFitUnderWay)
{
    const volume::PanoramicCurve fitted{{{1, 2}, {3, 4}, {5, 6}}};
    // Each case opens a series of its own, so the second cannot profit from the arch fitted in the
    // first.
    const struct {
        const char* series;
        bool archFound;
    } cases[] = {{"A", true}, {"B", false}};
    for (const auto& [series, archFound] : cases) {
        segmentation = std::make_shared<const library::SegmentationResult>();
        DentalView& screen = openLoaded(series);
        screen.setArchFitter([&](const volume::Volume&, const library::SegmentationResult&, const TaskTicket&) {
            return archFound ? std::optional(fitted) : std::nullopt;
        });
        const volume::PanoramicCurve before = screen.vm().curve();
        std::optional<volume::PanoramicCurve> curveAtReport;
        // Records the curve at the moment the report is presented. Read later, it could already be
        // a curve that came too late for the report.
        screen.setReportPresenter([&](DentalView& shown) { curveAtReport = shown.vm().curve(); });

        screen.prepareReport();
        // The condition is never true, so this simply lets the full 100 ms pass.
        library::test::waitUntilFor(100, [] { return false; });
        EXPECT_TRUE(screen.reportPreparing()) << archFound;
        EXPECT_FALSE(curveAtReport) << "the report waits for the segmentation the fit needs";

        work.release("seg");
        ASSERT_TRUE(waitUntil([&] { return curveAtReport.has_value(); })) << archFound;
        // When no arch is found, the curve the screen had before stays in use and the report still
        // appears.
        EXPECT_EQ(*curveAtReport, archFound ? fitted : before);
        EXPECT_FALSE(screen.reportPreparing());
        ASSERT_TRUE(screen.reportData().has_value());

        // The fit has ended: a second report is made at once.
        screen.clearReportData();
        curveAtReport.reset();
        screen.prepareReport();
        // No wait in between: with the fit behind it, `prepareReport()` presents the report before
        // it returns.
        EXPECT_TRUE(curveAtReport.has_value()) << archFound;
        view.reset();
        // Holds the segmentation again, so that the second case also starts with a fit that cannot
        // finish yet.
        work.hold("seg");
    }
}

TEST_F(DentalViewFixture, StatusLineClearsOnlyItsOwnText)
{
    DentalView& screen = openLoaded("A");
    // Time runs like this: A appears at 0 s, B at 1 s, the first check comes at about 4.3 s and
    // the last possible one at about 5.8 s. B must therefore still stand after 3.3 s and be gone
    // after 4.8 s.
    screen.showTransientMessage(QStringLiteral("A"));
    library::test::waitUntilFor(1000, [] { return false; });
    screen.showTransientMessage(QStringLiteral("B"));
    // A's timer runs out meanwhile and leaves B alone.
    library::test::waitUntilFor(3300, [] { return false; });
    EXPECT_EQ(screen.vm().autoTraceMessage(), QStringLiteral("B"));
    EXPECT_TRUE(library::test::waitUntilFor(1500, [&] { return !screen.vm().autoTraceMessage().has_value(); }));
}

// ---- implants -------------------------------------------------------------------------

TEST_F(DentalViewFixture, ImplantCapOfTenWithItsText)
{
    // Ten implants at x = 2 to 11 are accepted. The eleventh is refused with a false return and a
    // message, and the list stays as it was.
    DentalView& screen = openLoaded("A");
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(screen.placeImplant({2.0 + i, 10, 10}, {0, 0, 1}));
    EXPECT_EQ(screen.vm().implants().size(), 10u);
    EXPECT_FALSE(screen.placeImplant({15, 10, 10}, {0, 0, 1}));
    EXPECT_EQ(screen.vm().implants().size(), 10u);
    EXPECT_EQ(screen.vm().autoTraceMessage(),
              QStringLiteral("Не больше 10 имплантов на исследование. Удалите лишний, чтобы поставить новый"));
}

TEST_F(DentalViewFixture, ImplantEditsAreUndoStepsWithTheirNames)
{
    DentalView& screen = openLoaded("A");
    ASSERT_TRUE(screen.placeImplant({10, 10, 10}, {0, 3, 4}));
    EXPECT_EQ(undo.undoText(), QStringLiteral("Поставить имплант"));
    // A copy, so it keeps the original position and axis for the comparisons further down.
    const DentalImplant placed = screen.vm().implants().at(0);
    // The axis is stored with length 1: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    EXPECT_EQ(placed.axisDirection, (core::Vec3{0, 0.6, 0.8}));
    EXPECT_EQ(screen.selectedImplantID(), placed.id);
    EXPECT_DOUBLE_EQ(placed.diameter, 4.0);

    screen.flipImplant(placed.id);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Перевернуть имплант"));
    EXPECT_EQ(screen.vm().implants()[0].axisDirection, (core::Vec3{-0, -0.6, -0.8}));

    // With an implant selected, the setter does two things: it resizes that implant as an undo
    // step and keeps the value as the setting for the next one.
    screen.setImplantDiameter(5.0);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Диаметр импланта"));
    EXPECT_DOUBLE_EQ(screen.vm().implants()[0].diameter, 5.0);
    EXPECT_DOUBLE_EQ(screen.implantDiameter(), 5.0);

    // Length 10 -> 12: the coronal end stays, the centre moves 1 mm toward the apex.
    const core::Vec3 platform = screen.vm().implants()[0].platformMM();
    screen.setImplantLength(12.0);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Длина импланта"));
    const DentalImplant longer = screen.vm().implants()[0];
    EXPECT_NEAR(core::distance(longer.platformMM(), platform), 0.0, 1e-12);
    EXPECT_NEAR(core::distance(longer.centerMM, placed.centerMM), 1.0, 1e-12);

    // A whole move drag is one step, and the centre stops at the volume's faces.
    screen.moveImplant(placed.id, {4, 0, 0});
    screen.moveImplant(placed.id, {40, 0, 0});
    // The moves change the implant at once but add no undo step; this call closes the drag and
    // makes one step of it. From x = 10 the second move aims far beyond the volume, so the centre
    // stops at the 20 mm face.
    screen.registerDragUndo(QStringLiteral("Изменить имплант"));
    EXPECT_DOUBLE_EQ(screen.vm().implants()[0].centerMM.x, 20.0);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Изменить имплант"));
    undo.undo();
    // A single undo goes back to the position before the first of the two moves.
    EXPECT_EQ(screen.vm().implants()[0].centerMM, longer.centerMM);

    // A rotation drag in a pane containing the axis points the crown at the pointer.
    screen.rotateImplant(placed.id, false, DentalPlane::sagittal, longer.centerMM + core::Vec3{0, 0, 5});
    screen.registerDragUndo(QStringLiteral("Изменить имплант"));
    // The pointer was 5 mm from the centre straight along z, so the axis becomes (0, 0, 1),
    // whatever its direction was before.
    EXPECT_NEAR(screen.vm().implants()[0].axisDirection.z, 1.0, 1e-9);

    screen.deleteImplant(placed.id);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Удалить имплант"));
    EXPECT_TRUE(screen.vm().implants().empty());
    EXPECT_FALSE(screen.selectedImplantID());
    undo.undo();
    ASSERT_EQ(screen.vm().implants().size(), 1u);
    // The undone deletion is offered again as a redo under the same name.
    EXPECT_EQ(undo.redoText(), QStringLiteral("Удалить имплант"));
    // The undo was saved with the implant.
    EXPECT_EQ(planning::MeasurementsStore::shared().load("A").implants.size(), 1u);
}

TEST_F(DentalViewFixture, DeletingTheLastImplantClearsItsChecksAtOnce)
{
    DentalView& screen = openLoaded("A");
    ASSERT_TRUE(screen.placeImplant({10, 10, 10}, {0, 0, 1}));
    const core::Uuid id = screen.vm().implants().at(0).id;
    // The check must have left a result before the implant is deleted; otherwise the empty maps
    // below would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return screen.vm().implantSiteAnalysis().contains(id); }));

    // With no implant left the empty evaluation is stored in the same turn: nothing is
    // left to run on the pool, and no remark of the deleted implant lingers.
    screen.deleteImplant(id);
    EXPECT_TRUE(screen.vm().implantSiteAnalysis().empty());
    EXPECT_TRUE(screen.vm().implantClosestApproach().empty());
    EXPECT_FALSE(screen.vm().safetyRuns.running);

    // An implant placed again is checked as before.
    ASSERT_TRUE(screen.placeImplant({12, 10, 10}, {0, 0, 1}));
    // The new implant has an ID of its own, so a leftover result of the deleted one cannot satisfy
    // the wait.
    const core::Uuid again = screen.vm().implants().at(0).id;
    EXPECT_TRUE(waitUntil([&] { return screen.vm().implantSiteAnalysis().contains(again); }));
}

TEST_F(DentalViewFixture, SizeWithoutSelectionOnlyChangesTheSetting)
{
    DentalView& screen = openLoaded("A");
    screen.setImplantDiameter(3.5);
    // Nothing is selected, so there is no edit to undo. The next implant placed then takes the new
    // size.
    EXPECT_EQ(undo.count(), 0);
    ASSERT_TRUE(screen.placeImplant({10, 10, 10}, {0, 0, 1}));
    EXPECT_DOUBLE_EQ(screen.vm().implants()[0].diameter, 3.5);
}

TEST_F(DentalViewFixture, ReviewedMiniscrewTrajectoryIsOneUndoStep)
{
    DentalView& screen = openLoaded("A");
    planning::OrthodonticMiniscrew screw;
    screw.id = core::Uuid::random();
    screw.entryMM = {5, 5, 5};
    screw.direction = {0, 0, 1};
    screen.vm().setMiniscrews({screw});
    // The first argument is the screw after the review, the second the screw as it was when the
    // review began.
    screen.applyReviewedMiniscrew(screw, screw);
    EXPECT_EQ(undo.count(), 0); // unchanged: no step, no write
    planning::OrthodonticMiniscrew edited = screw;
    edited.direction = {0, 1, 0};
    // Copied from the edited screw, so its direction differs from the original. What stops the
    // change is the unknown ID, not the lack of an edit.
    planning::OrthodonticMiniscrew gone = edited;
    gone.id = core::Uuid::random();
    screen.applyReviewedMiniscrew(gone, screw);
    EXPECT_EQ(undo.count(), 0);
    screen.applyReviewedMiniscrew(edited, screw);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Изменить траекторию минивинта"));
    EXPECT_EQ(screen.vm().miniscrews()[0].direction, (core::Vec3{0, 1, 0}));
    undo.undo();
    EXPECT_EQ(screen.vm().miniscrews()[0].direction, (core::Vec3{0, 0, 1}));
}

TEST_F(DentalViewFixture, DeletingAMiniscrewDropsItsSelectionAndAPendingPlacement)
{
    DentalView& screen = openLoaded("A");
    planning::OrthodonticMiniscrew screw;
    screw.id = core::Uuid::random();
    screw.entryMM = {5, 5, 5};
    screw.direction = {0, 0, 1};
    screen.vm().setMiniscrews({screw});
    screen.vm().setSelectedMiniscrewID(screw.id);
    // An entry point already set for a further screw; the deletion has to drop this half-finished
    // placement as well.
    screen.vm().setMiniscrewEntryMM(core::Vec3{8, 8, 8});
    // Whoever watches the list must never find the selection pointing at a removed screw.
    bool sawDanglingSelection = false;
    // Runs at each change of the list. `|=` keeps an earlier finding even if the state is
    // consistent again at the end. To pass, the selection has to be cleared before the change of
    // the list is announced.
    QObject::connect(&screen.vm(), &DentalViewModel::miniscrewsChanged, &screen,
                     [&] { sawDanglingSelection |= screen.vm().selectedMiniscrewID() && !screen.selectedMiniscrew(); });
    screen.deleteMiniscrew(screw.id);
    EXPECT_TRUE(screen.vm().miniscrews().empty());
    EXPECT_FALSE(sawDanglingSelection);
    EXPECT_FALSE(screen.vm().selectedMiniscrewID());
    EXPECT_FALSE(screen.vm().miniscrewEntryMM());
    EXPECT_EQ(undo.undoText(), QStringLiteral("Удалить минивинт"));
    undo.undo();
    ASSERT_EQ(screen.vm().miniscrews().size(), 1u);
    // Undo brings the screw back in the list, again without announcing a selection that points at
    // nothing.
    EXPECT_FALSE(sawDanglingSelection);
}

// ---- measurements ------------------------------------------------------------------------

TEST_F(DentalViewFixture, WorldPointsAndDeletingNewestFirst)
{
    DentalView& screen = openLoaded("A");
    planning::Measurement restored = ruler(0, 1);
    planning::Measurement m1 = ruler(1, 2);
    planning::Measurement m2 = ruler(2, 3);
    // Leaves m2 with pane points and a slice index only, from which its place in space has to be
    // computed.
    m2.worldPoints.reset();
    m2.points = {{10, 0}, {0, 0}};
    m2.sliceIndex = 125;
    screen.setMeasurements({{DentalPlane::axial, {restored, m1, m2}}});
    // In order of creation, newest last. Delete works backwards through this list, so `restored`,
    // which is not in it, cannot be deleted this way.
    screen.vm().createdMeasurementIDs = {m1.id, m2.id};
    screen.fillMissingWorldPoints();
    const auto& axial = screen.vm().measurements().at(DentalPlane::axial);
    ASSERT_TRUE(axial[2].worldPoints);
    const planning::PlaneAxes axes = screen.planeAxes(DentalPlane::axial);
    // A slice index counts tenths of a millimetre along the normal, so 125 means 12.5 mm from the
    // plane's origin. The first pane point (10, 0) adds 10 mm along u.
    EXPECT_EQ((*axial[2].worldPoints)[0], axes.origin + axes.u * 10.0 + axes.n * 12.5);
    // The markup was given for the axial plane alone, yet the other two planes still have their
    // entries.
    EXPECT_EQ(screen.vm().measurements().size(), 3u);

    EXPECT_TRUE(screen.handleDelete());
    EXPECT_EQ(undo.undoText(), QStringLiteral("Удалить измерение"));
    EXPECT_TRUE(screen.handleDelete());
    ASSERT_EQ(screen.vm().measurements().at(DentalPlane::axial).size(), 1u);
    // The measurement read from disk stays.
    EXPECT_TRUE(screen.handleDelete());
    // The key still reports itself as handled although nothing was left that it could delete.
    EXPECT_EQ(screen.vm().measurements().at(DentalPlane::axial).size(), 1u);
}

TEST_F(DentalViewFixture, LabelDragAndResetIsOneUndoStep)
{
    DentalView& screen = openLoaded("A");
    planning::Measurement m = ruler(10, 20);
    m.worldPoints.reset();
    screen.setMeasurements({{DentalPlane::axial, {m}}});
    // The pane of 20 x 20 mm centred at the plane origin; (15, 5) is at fractions (1.25, 0.75).
    screen.dragMeasurementLabel(DentalPlane::axial, m.id, 1.25, 0.75, 20, 20, {});
    screen.registerDragUndo(QStringLiteral("Изменить измерение"));
    // Fractions become millimetres from the pane's centre: (1.25 - 0.5) * 20 = 15 and (0.75 - 0.5)
    // * 20 = 5. The ruler from 10 to 20 has its middle at (15, 0), and the offset is counted from
    // there, which gives (0, 5).
    EXPECT_EQ(screen.vm().measurements().at(DentalPlane::axial)[0].labelOffsetMM, (core::Vec2{0, 5}));
    screen.resetMeasurementLabel(DentalPlane::axial, m.id);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Вернуть подпись измерения"));
    EXPECT_EQ(screen.vm().measurements().at(DentalPlane::axial)[0].labelOffsetMM, (core::Vec2{}));
}

// ---- navigation ---------------------------------------------------------------------------

TEST_F(DentalViewFixture, ScrollAndPanUnitsAtQuarterMillimetreVoxels)
{
    DentalView& screen = openLoaded("A");
    const core::Vec3 start = screen.vm().crosshairMM();
    const core::Vec3 normal = screen.planeAxes(DentalPlane::axial).n;
    screen.scrollPane(DentalPlane::axial, 0, 1, false);
    // One unit of scrolling is 1 mm against the normal, or four voxels of 0.25 mm; it does not
    // mean one slice.
    EXPECT_NEAR((screen.vm().crosshairMM() - start).dot(normal), -1.0, 1e-12);
    // The other panes follow only along their own normals: not at all here.
    EXPECT_EQ(screen.vm().paneCenters().at(DentalPlane::sagittal), start);
    EXPECT_NEAR((screen.vm().paneCenters().at(DentalPlane::axial) - start).dot(normal), -1.0, 1e-12);

    const core::Vec3 beforePan = screen.vm().crosshairMM();
    const core::Vec3 right = screen.planeAxes(DentalPlane::axial).u;
    screen.scrollPane(DentalPlane::axial, 1, 0, true);
    // With the last argument true the same unit pans by half a millimetre, here against the pane's
    // right axis.
    EXPECT_NEAR((screen.vm().crosshairMM() - beforePan).dot(right), -0.5, 1e-12);

    screen.stepSlices(DentalPlane::axial, 0);
    // Read after the empty step, so the distance below covers the two real steps alone: 2 * 0.25
    // mm = 0.5 mm.
    const core::Vec3 here = screen.vm().crosshairMM();
    screen.stepSlices(DentalPlane::axial, 2);
    EXPECT_NEAR(core::distance(screen.vm().crosshairMM(), here), 0.5, 1e-12);

    // Scrolling out of the volume stops on its face.
    screen.scrollPane(DentalPlane::axial, 0, -100, false);
    // Which face is reached depends on the direction of the normal, so both ends are accepted.
    EXPECT_TRUE(screen.vm().crosshairMM().z == 0.0 || screen.vm().crosshairMM().z == 20.0);
}

TEST_F(DentalViewFixture, ClicksJumpOrAnimateOverEighteenHundredths)
{
    DentalView& screen = openLoaded("A");
    const core::Vec3 centre = screen.vm().crosshairMM();
    const planning::PlaneAxes axes = screen.planeAxes(DentalPlane::axial);
    // 4 mm to the right: at once.
    screen.clickCrosshair(DentalPlane::axial, 0.7, 0.5, 20, 20);
    // The click at 0.7 of a 20 mm pane lies (0.7 - 0.5) * 20 = 4 mm right of the centre. There is
    // no wait, because a distance this short is not animated.
    EXPECT_NEAR(core::distance(screen.vm().crosshairMM(), centre + axes.u * 4.0), 0.0, 1e-9);
    // 6 mm further: animated, ending exactly on the point.
    const core::Vec3 from = screen.vm().crosshairMM();
    // From 4 mm right of the centre to 2 mm left of it makes 6 mm, far enough to be animated.
    const core::Vec3 target = centre - axes.u * 2.0;
    QElapsedTimer clock;
    clock.start();
    screen.moveCrosshair(target);
    EXPECT_EQ(screen.vm().crosshairMM(), from); // the first frame is the start
    ASSERT_TRUE(waitUntil([&] { return screen.vm().crosshairMM() == target; }));
    // The lower bound leaves 20 ms of tolerance under the 0.18 s of the animation; the upper one
    // is wide so that a busy machine does not fail the test.
    EXPECT_GE(clock.elapsed(), 160);
    EXPECT_LT(clock.elapsed(), 1000);

    // A second jump during an animation cancels the first: it never reaches its target.
    const core::Vec3 first = centre + axes.v * 8.0;
    // Both targets lie about 8.2 mm from the crosshair, which stands 2 mm left of the centre, so
    // both moves are animated. Both also stay inside the volume.
    const core::Vec3 second = centre - axes.v * 8.0;
    screen.moveCrosshair(first);
    screen.moveCrosshair(second);
    ASSERT_TRUE(waitUntil([&] { return screen.vm().crosshairMM() == second; }));
}

TEST_F(DentalViewFixture, PlaneAxesAndPaneHelpers)
{
    // A volume of 400 voxels of 0.25 mm measures 100 mm. Fitted into 400 points of height this
    // needs 0.25 mm per point; the width alone would need 0.2, so the larger value decides.
    volumes["A"] = smallVolume(0.25, 400);
    DentalView& screen = openLoaded("A");
    const planning::PlaneAxes axes = screen.planeAxes(DentalPlane::axial);
    EXPECT_NEAR(axes.u.dot(axes.v), 0.0, 1e-12);
    EXPECT_NEAR(axes.n.length(), 1.0, 1e-12);
    // 400 voxels at 0.25 mm across 500 x 400 points: 0.25 mm per point.
    EXPECT_DOUBLE_EQ(PaneNavigation::fitScale(*screen.vm().volume(), DentalPlane::axial, 500, 400), 0.25);
    EXPECT_EQ(screen.sliceIndex(DentalPlane::axial), 0);
    // A copy of the map is changed and set back as a whole.
    auto centres = screen.vm().paneCenters();
    centres[DentalPlane::axial] = centres[DentalPlane::axial] + axes.n * 12.25;
    screen.vm().setPaneCenters(centres);
    // 12.25 mm along the normal is 122.5 tenths, which rounds up to 123. The index is 0 at the
    // volume's centre.
    EXPECT_EQ(screen.sliceIndex(DentalPlane::axial), 123);
    const auto lines = screen.crosshairLines(DentalPlane::axial);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].other, DentalPlane::sagittal);
    EXPECT_EQ(lines[0].color, QColor(255, 140, 140));
}

// ---- keys ------------------------------------------------------------------------------

TEST_F(DentalViewFixture, EscapeRunsItsCascadeOneStepAtATime)
{
    DentalView& screen = openLoaded("A");
    // Placing the implant also selects it. With the note editor and the focused plane this makes
    // three things for Escape to close, and each press must close just one.
    ASSERT_TRUE(screen.placeImplant({10, 10, 10}, {0, 0, 1}));
    screen.setToolbarNoteEditorID(core::Uuid::random());
    screen.vm().setFocusedPlane(DentalPlane::coronal);
    EXPECT_TRUE(screen.handleEscape());
    EXPECT_FALSE(screen.toolbarNoteEditorID());
    EXPECT_TRUE(screen.selectedImplantID());
    EXPECT_TRUE(screen.handleEscape());
    EXPECT_FALSE(screen.selectedImplantID());
    EXPECT_TRUE(screen.vm().focusedPlane());
    EXPECT_TRUE(screen.handleEscape());
    EXPECT_FALSE(screen.vm().focusedPlane());
    EXPECT_TRUE(screen.handleEscape()); // nothing left, still handled
}

TEST_F(DentalViewFixture, DeleteSpaceAndZeroKeys)
{
    DentalView& screen = openLoaded("A");
    planning::NerveCanal canal;
    canal.side = planning::NerveCanal::Side::right;
    canal.pointsMM = {{1, 1, 1}, {2, 2, 2}};
    screen.vm().setNerveCanals({canal});
    ASSERT_TRUE(screen.placeImplant({10, 10, 10}, {0, 0, 1}));
    // With the canal tool Delete takes the last canal point, even with no measurement.
    screen.setTool(MeasurementTool::nerve);
    EXPECT_TRUE(screen.handleDelete());
    EXPECT_EQ(undo.undoText(), QStringLiteral("Удалить точку канала"));
    // One of the canal's two points is gone; the canal itself stays in the list.
    EXPECT_EQ(screen.vm().nerveCanals()[0].pointsMM.size(), 1u);
    // The miniscrew tool without a selected screw leaves Delete to others.
    screen.setTool(MeasurementTool::miniscrew);
    EXPECT_FALSE(screen.handleDelete());
    // The implant placed above is still selected, and the refused Delete must not fall back to it.
    EXPECT_EQ(screen.vm().implants().size(), 1u);
    screen.setTool(MeasurementTool::pan);
    EXPECT_TRUE(screen.handleSpace());
    EXPECT_TRUE(screen.hideCrosshair());
    EXPECT_TRUE(screen.handleSpace());
    EXPECT_FALSE(screen.hideCrosshair());
    // A default-constructed selection is enough here; the test needs something selected for the
    // key to clear.
    screen.vm().setSelectedTooth(MPRSelectedTooth{});
    EXPECT_TRUE(screen.handleZeroKey());
    EXPECT_FALSE(screen.vm().selectedTooth());
}

TEST_F(DentalViewFixture, SwitchingToolsKeepsTheMainBarWholeAndCentredInTheToolbar)
{
    // `tools` is a sequence, not a set: what is tested is the change from one tool to the next, so
    // repeating a tool is meaningful.
    struct Case {
        const char* name;
        int width;
        bool withImplant;
        std::vector<MeasurementTool> tools;
    };
    const Case cases[] = {
        // The option rows of the implant, the miniscrew and the canal tools are narrower
        // than the main bar, but an implant bar and a miniscrew panel side by side are wider.
        {"option rows",
         1200,
         false,
         {MeasurementTool::implant, MeasurementTool::miniscrew, MeasurementTool::implant, MeasurementTool::nerve,
          MeasurementTool::miniscrew, MeasurementTool::pan}},
        // On a wide screen the implant row with its remarks is wider than the main bar, so
        // switching to the miniscrew panel shrinks the toolbar in the same pass that changes
        // its second row.
        {"a wide implant row giving way",
         1900,
         true,
         {MeasurementTool::implant, MeasurementTool::miniscrew, MeasurementTool::implant, MeasurementTool::miniscrew}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.reset();
        DentalView& screen = openLoaded("A");
        screen.resize(c.width, 770);
        screen.show();
        const auto* toolbar = screen.findChild<MPRToolbar*>();
        ASSERT_NE(toolbar, nullptr);
        if (c.withImplant) {
            ASSERT_TRUE(screen.placeImplant({10, 10, 10}, {0, 0, 1}));
        }
        for (const MeasurementTool tool : c.tools) {
            screen.setTool(tool);
            // Lets the rows finish changing before anything is measured.
            library::test::waitUntilFor(300, [] { return false; });
            const QWidget* main = toolbar->piece(MPRToolbar::mainBar);
            // The same integer division as for a centred position: a bar of 600 in a toolbar of
            // 1001 has to stand at exactly 200.
            EXPECT_EQ(main->x(), (toolbar->width() - main->width()) / 2) << static_cast<int>(tool);
            // The bar must not be cut off at either side. `geometry()` is given in the parent's
            // coordinates, so this holds as long as the bar is a direct child of the toolbar.
            EXPECT_TRUE(toolbar->rect().contains(main->geometry())) << static_cast<int>(tool);
        }
    }
}

TEST_F(DentalViewFixture, TheSecondRowLiesBelowTheMainBarAfterItsRemarksGiveWayToToolOptions)
{
    // With an implant placed, the pan tool shows the implant remarks as the second row and the
    // implant tool its option row: each switch pops the other row in under the main bar.
    DentalView& screen = openLoaded("A");
    screen.resize(1200, 800);
    screen.show();
    const auto* toolbar = screen.findChild<MPRToolbar*>();
    ASSERT_NE(toolbar, nullptr);
    ASSERT_TRUE(screen.placeImplant({10, 10, 10}, {0, 0, 1}));
    for (const MeasurementTool tool :
         {MeasurementTool::implant, MeasurementTool::pan, MeasurementTool::implant, MeasurementTool::pan}) {
        screen.setTool(tool);
        library::test::waitUntilFor(500, [] { return false; });
        const QWidget* main = toolbar->piece(MPRToolbar::mainBar);
        const QWidget* row = toolbar->piece(MPRToolbar::secondRow);
        // The position of a hidden row says nothing, so the test stops here if the row is not
        // visible.
        ASSERT_TRUE(row->isVisible()) << static_cast<int>(tool);
        // `bottom()` of a Qt rectangle is its last row of pixels, so "greater than" already allows
        // a second row that touches the main bar without overlapping it.
        EXPECT_GT(row->y(), main->geometry().bottom()) << static_cast<int>(tool);
        EXPECT_TRUE(toolbar->rect().contains(row->geometry())) << static_cast<int>(tool);
    }
}

TEST_F(DentalViewFixture, ToolbarChordOnlyWithAVolume)
{
    work.release("never");
    view = std::make_unique<DentalView>(byID.at("C"), *store, &undo, &defaults);
    // No load was started for this screen, so it has no volume; the command must change nothing,
    // not even the stored state.
    view->toggleToolbar();
    EXPECT_FALSE(view->mprToolbarHidden());
    view.reset();
    DentalView& screen = openLoaded("A");
    screen.show();
    screen.toggleToolbar();
    EXPECT_TRUE(screen.mprToolbarHidden());
    // Only the small bar that shows the toolbar again is left, reported under key 0.
    EXPECT_TRUE(waitUntil([&] { return screen.mprToolbarFrames().contains(0); }));
}

// ---- settings and findings -------------------------------------------------------------

TEST_F(DentalViewFixture, TubeDiameterSetsEveryCanalAndSavesAfterTheDrag)
{
    DentalView& screen = openLoaded("A");
    planning::NerveCanal canal;
    canal.pointsMM = {{1, 1, 1}, {2, 2, 2}};
    // Two canals, so that the check on the second one shows the change reaches beyond the first.
    screen.vm().setNerveCanals({canal, canal});
    screen.vm().nerveSliderDragging = true;
    screen.setTubeDiameter(3.0);
    // The setter takes a diameter and the setting holds a radius: 3.0 becomes 1.5.
    EXPECT_DOUBLE_EQ(defaults.doubleValue(QStringLiteral("nerveTubeRadius")), 1.5);
    EXPECT_DOUBLE_EQ(screen.vm().nerveCanals()[1].tubeRadiusMM, 1.5);
    // During the drag the setting and the canals on screen follow, while the markup file stays
    // untouched.
    EXPECT_TRUE(planning::MeasurementsStore::shared().load("A").nerveCanals.empty());
    screen.vm().nerveSliderDragging = false;
    // The same value once more: the call after the drag has to save although the width no longer
    // changes.
    screen.setTubeDiameter(3.0);
    EXPECT_EQ(planning::MeasurementsStore::shared().load("A").nerveCanals.size(), 2u);
}

TEST_F(DentalViewFixture, DamagedFindingsFileFallsBackToItsBackupWithANotice)
{
    auto& findings = teeth::FindingsStore::shared();
    teeth::SeriesFindings saved;
    saved.seriesUID = "A";
    teeth::ToothLabel label;
    label.id = core::Uuid::random();
    label.fdi = 36;
    label.source = teeth::FindingSource::user;
    saved.toothLabels = {label};
    ASSERT_TRUE(findings.save(saved));
    ASSERT_TRUE(findings.save(saved)); // the second save leaves a good backup
    const auto file = findings.fileURL("A");
    {
        // Damages the main file only. The backup left by the second save still holds the label.
        std::ofstream out(*file, std::ios::binary | std::ios::trunc);
        out << "{ not json";
    }
    // The list of notices is shared by the whole process and may already hold some from earlier
    // tests, so the check is on growth.
    const std::size_t noticesBefore = planning::PersistenceNotices::shared().waiting().size();
    DentalView& screen = openLoaded("A");
    // The label comes from the backup, and having labels also switches the tooth numbers on.
    ASSERT_EQ(screen.toothLabels().size(), 1u);
    EXPECT_TRUE(screen.showToothNumbers());
    const auto& notices = planning::PersistenceNotices::shared().waiting();
    ASSERT_GT(notices.size(), noticesBefore);
    EXPECT_EQ(notices.back(), "Не удалось прочитать сохранённую нумерацию зубов. Исходный файл не изменён.");
    // Reading changed nothing on disk.
    EXPECT_EQ(fileBytes(file), "{ not json");
}

} // namespace
} // namespace quor::workspace::test
