// SPDX-License-Identifier: LicenseRef-Quor
#include "pano/ExpandedCrossSection.h"
#include "pano/PanoMainLayout.h"
#include "pano/PanoView.h"
#include "pano/PanoramaImage.h"
#include "ui/QuorToolButton.h"

#include "PanoTestVolume.h"

#include <QtGui/QUndoStack>
#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtGui/QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

namespace quor::pano {
namespace {

using namespace std::chrono_literals;
using planning::MeasurementTool;

/// A 50 mm cube of 0.5 mm voxels with a bony arch (1500 HU) opening towards larger y.
std::shared_ptr<const volume::Volume> archVolume()
{
    // The 100 voxels of 0.5 mm per axis make the 50 mm cube. The arch is half a ring, 15 to 20 mm
    // around (25, 35) mm, kept where dy is negative, and it is the same at every z. Voxel (50, 35)
    // lies at (25, 17.5) mm, so r is 17.5 and it holds 1500; voxel (50, 50) lies 10 mm from the
    // centre and holds 0.
    auto volume = std::make_shared<volume::Volume>(test::makeVolume(100, 100, 100, {0.5, 0.5, 0.5}, [](int x, int y, int) {
        const double dx = x * 0.5 - 25;
        const double dy = y * 0.5 - 35;
        const double r = std::sqrt(dx * dx + dy * dy);
        return static_cast<std::uint16_t>(r > 15 && r < 20 && dy < 0 ? 1500 : 0);
    }));
    volume->suggestedWindow = {0, 0}; // a width of 0 falls back to bone
    return volume;
}

/// A pano view over a synthetic volume, an in-memory annotation record and an undo stack.
class PanoViewTest : public ::testing::Test {
protected:
    // Reads the fixture in two stages: modelAnswers is looked at here, once, while the volume, the
    // record and the layout are read when the view calls the service. Tests therefore set the
    // fixture up before calling this. The lambdas hold this and the view holds a pointer to undo,
    // so the view must go before the fixture does.
    std::unique_ptr<PanoView> makeView()
    {
        PanoViewServices services;
        services.seriesID = "S";
        // Answers within the call itself, progress first and then the volume, so no loader thread
        // is involved. The pointer is read at that moment, which lets a test put another volume in
        // place before it makes the view.
        services.loadVolume = [this](QObject*, auto done, auto progress) {
            progress(0.5);
            done(volume);
        };
        // With modelAnswers false the service is left unset, which stands for a program without
        // segmentation. That differs from an installed service that answers with an empty layout,
        // the default here.
        if (modelAnswers)
            services.modelLayout = [this](QObject*, auto, auto done) {
                ++modelCalls;
                done(modelLayout);
            };
        // Hands out a copy of the same record that writeMarkup changes, so a second view made in
        // one test would load what the first one wrote.
        services.loadRecord = [this](const std::string&) { return record; };
        // Every call counts as a write, also one that leaves the curve alone. A curve of fewer
        // than two points does not replace the stored one; the sections are replaced each time.
        services.writeMarkup = [this](const std::string&, auto entries, const auto& curve) {
            ++writes;
            record.crossSections = std::move(entries);
            if (curve.size() >= 2)
                record.panoramaCurve = curve;
            return true;
        };
        services.undoStack = &undo;
        // Keeps the picture in memory instead of writing a file. A null saved image is how the
        // tests see that nothing was exported.
        services.saveImage = [this](const QImage& image, const QString& name) {
            saved = image;
            savedName = name;
        };
        return std::make_unique<PanoView>(std::move(services));
    }
    /// Waits until the view shows cross-sections (the loading ran to its end).
    void waitForSections(PanoView& view)
    {
        // Results arrive through the event loop, which qWaitFor keeps running; a plain sleep would
        // never see them. Both conditions are needed because the sections and the panorama are
        // separate results. A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.crossSections().empty() && view.panoramaSlice(); }, 5000));
    }

    // The voxels are const behind this pointer, so a test that needs other geometry or windows
    // copies the volume, changes the copy and assigns it here before the view loads.
    std::shared_ptr<const volume::Volume> volume = archVolume();
    planning::StoredSeriesMeasurements record = planning::StoredSeriesMeasurements::empty("S", 0);
    bool modelAnswers = true;
    // An empty value means the model answered but found nothing; it is read when the service is
    // called, not when the view is made.
    std::optional<volume::PanoramaModelLayout> modelLayout;
    int modelCalls = 0;
    int writes = 0;
    QUndoStack undo;
    QImage saved;
    QString savedName;
};

// The layout's frame of 30 and 40 would give a 40 mm height and a 5 mm offset. As no model service
// is installed, the height and offset below have to come from the volume alone.
TEST_F(PanoViewTest, AStoredCurveIsUsedAsStoredWithTheDefaultFrame)
{
    record.panoramaCurve = std::vector<std::vector<double>>{{10, 20}, {25, 12}, {40, 20}};
    modelLayout = volume::PanoramaModelLayout{};
    modelLayout->crossFrame = volume::PanoCrossFrame{30, 40};
    modelAnswers = false;
    auto view = makeView();
    waitForSections(*view);
    EXPECT_EQ((std::vector<core::Vec2>{{10, 20}, {25, 12}, {40, 20}}), view->markup().curve().controlPoints);
    EXPECT_EQ(0, modelCalls);
    EXPECT_DOUBLE_EQ(50.0, view->crossHeightMM) << "min(volume height 50, 75)";
    EXPECT_DOUBLE_EQ(0.0, view->zOffsetMM);
    // A window is written centre first, then width. The test volume suggests {0, 0}, so this is
    // the bone fallback and not a value from the volume.
    EXPECT_EQ((volume::SliceRenderer::Window{400, 1500}), view->window());
    EXPECT_EQ(panoramaRows(50), view->panoramaSlice()->height);
    EXPECT_FALSE(view->panoramaImage().isNull());
    EXPECT_FALSE(view->axialImage().isNull());
    EXPECT_EQ(0, writes) << "loading writes nothing";
}

TEST_F(PanoViewTest, HostileStoredCurvesFallBackToTheBoneFit)
{
    // The model would place another curve: a stored curve, even a refused one, keeps it out.
    modelLayout = volume::PanoramaModelLayout{};
    // This curve has three points and the bone fit has nine, so the point count below tells which
    // of the two was used.
    modelLayout->curve = volume::PanoramicCurve{{{8, 30}, {25, 15}, {42, 30}}};
    for (const auto& hostile : {std::vector<std::vector<double>>{{10, 20}, {1e9, 12}},
                                std::vector<std::vector<double>>(500, std::vector<double>{10, 10})}) {
        // The first curve has an x of 1e9 mm in a 50 mm volume; the second is 500 copies of one
        // point and has no length. Each needs its own view, because the record is read while a
        // view loads.
        record.panoramaCurve = hostile;
        auto view = makeView();
        waitForSections(*view);
        const auto& points = view->markup().curve().controlPoints;
        EXPECT_EQ(9u, points.size()) << "the nine-point bone fit";
        for (const core::Vec2& p : points)
            EXPECT_TRUE(p.x >= 0 && p.x <= 50 && p.y >= 0 && p.y <= 50);
    }
}

TEST_F(PanoViewTest, WithoutAFileTheModelPlacesCurveAndFrameUntilTheUserMovesZ)
{
    modelLayout = volume::PanoramaModelLayout{};
    modelLayout->curve = volume::PanoramicCurve{{{8, 30}, {25, 15}, {42, 30}}};
    // The frame is the centre height in z, then the section height. The volume's middle is at 25
    // mm, so a centre of 20 gives the offset 20 - 25 = -5, and the height of 30 is taken as it is.
    modelLayout->crossFrame = volume::PanoCrossFrame{20, 30};
    modelLayout->teethZ = std::pair{10.0, 30.0};
    auto view = makeView();
    waitForSections(*view);
    EXPECT_EQ(modelLayout->curve->controlPoints, view->markup().curve().controlPoints);
    EXPECT_DOUBLE_EQ(30.0, view->crossHeightMM);
    EXPECT_DOUBLE_EQ(-5.0, view->zOffsetMM);
    EXPECT_EQ(1, modelCalls);
    // The projection is a result of its own and may come after the sections, so it needs its own
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->scoutMIP().has_value(); }, 3000)) << "projection over the teeth";

    // A Z drag marks the frame as the user's; its end schedules new sections.
    view->dragZ(0.2, false);
    // The position is a fraction of the volume height counted from the top: (0.5 - 0.25) x 50 =
    // 12.5 mm. It is absolute and not added to the earlier 0.2, which by itself would have given
    // 15 mm. The true marks the end of the drag.
    view->dragZ(0.25, true);
    EXPECT_TRUE(view->crossFrameTouched());
    EXPECT_DOUBLE_EQ(12.5, view->zOffsetMM);
}

// Two requests are started back to back with curves of about 15 and 30 mm, so a late result of the
// first would show both in the curve and in the width.
TEST_F(PanoViewTest, OnlyTheNewestPanoramaRequestIsInstalled)
{
    record.panoramaCurve = std::vector<std::vector<double>>{{10, 20}, {40, 20}};
    auto view = makeView();
    waitForSections(*view);
    const int before = view->panoramaSlice()->width;
    view->markup().setCurve({{{10, 20}, {25, 20}}});
    view->requestPanorama();
    view->markup().setCurve({{{10, 20}, {40, 22}}});
    view->panoramaThicknessMM = 1.5;
    view->requestPanorama();
    const std::uint64_t generation = view->panoramaGeneration();
    // Of the curves in this test only the newest ends at y = 22, so this condition cannot be met
    // by the stored curve or by the older request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->panoramaSliceCurve()->controlPoints[1].y == 22; }, 3000));
    // Leaves time for the older job to finish after the newer one; its result would replace the
    // right one during this wait if it were not dropped.
    QTest::qWait(100);
    EXPECT_EQ(view->markup().curve(), *view->panoramaSliceCurve());
    // The newest curve is about 30.07 mm long against the stored 30 mm, so the widths agree to a
    // pixel. The dropped 15 mm curve would give about half the width.
    EXPECT_NEAR(before, view->panoramaSlice()->width, 1);

    // A request under way when the view goes away is dropped.
    view->markup().setCurve({{{10, 20}, {25, 20}}});
    view->requestPanorama();
    view->cancelWork();
    // The request raises the generation and cancelWork raises it again, so it has moved by at
    // least two. The second step is what makes the running job's result out of date.
    EXPECT_GT(view->panoramaGeneration(), generation + 1);
    QTest::qWait(200);
    EXPECT_EQ(22, view->panoramaSliceCurve()->controlPoints[1].y);
}

TEST_F(PanoViewTest, RulerOnTheEnlargedSectionIsFiledUndoneAndDeleted)
{
    record.panoramaCurve = std::vector<std::vector<double>>{{5, 20}, {45, 20}};
    auto view = makeView();
    waitForSections(*view);
    PanoCrossSection section = view->crossSections()[2]; // 12 mm along the arc
    // Markup is filed under the arc position in tenths of a millimetre: 12.34 mm becomes the key
    // 123. The section is a copy, so the view's own list keeps its position.
    section.arcPositionMM = 12.34;

    // Taps are given as fractions of the section picture, from 0 to 1 on both axes, whatever size
    // it is shown at.
    view->tapSection(section, 0.5, 0.5);
    EXPECT_FALSE(view->csInProgress()) << "the pan tool places nothing";
    view->selectSectionTool(MeasurementTool::distance);
    view->tapSection(section, 0.5, 0.5);
    ASSERT_TRUE(view->csInProgress());
    EXPECT_EQ(123, view->csInProgress()->sliceIndex);
    // A ruler with one point exists only in the view. It reaches the markup and the undo stack
    // with its second point.
    EXPECT_EQ(0, writes);
    view->tapSection(section, 0.5, 0.75);
    EXPECT_FALSE(view->csInProgress());
    ASSERT_EQ(1u, view->markup().sections().size());
    EXPECT_EQ(123, view->markup().sections()[0].arcKey);
    EXPECT_EQ(QStringLiteral("Измерение на срезе"), undo.undoText());
    const auto shown = view->sectionMeasurements(section);
    ASSERT_EQ(1u, shown.size());
    // The two points are 0.5 and 0.75 down the same column, a quarter of the picture apart, so the
    // length is a quarter of the section's height in millimetres.
    EXPECT_NEAR(section.heightMM() / 4, *shown[0].lengthMM(), 1e-9);

    // A click on another section between the two clicks starts again there.
    view->tapSection(section, 0.2, 0.2);
    view->tapSection(view->crossSections()[0], 0.3, 0.3);
    ASSERT_TRUE(view->csInProgress());
    // One point shows that the ruler was begun anew. Joining points of two different planes would
    // give a length that means nothing.
    EXPECT_EQ(1u, view->csInProgress()->points.size());

    // Delete drops the unfinished ruler first, then the last finished one; undo restores it.
    view->undoSectionStep(section);
    // The unfinished ruler lies on the first section, yet it is dropped by a call made for another
    // one. The finished ruler stays until the second call.
    EXPECT_FALSE(view->csInProgress());
    EXPECT_EQ(1u, view->markup().sections().size());
    view->undoSectionStep(section);
    EXPECT_TRUE(view->markup().sections().empty());
    EXPECT_EQ(QStringLiteral("Удалить измерение"), undo.undoText());
    // Deleting is a step on the undo stack like placing is, so one undo brings the ruler back.
    undo.undo();
    EXPECT_EQ(1u, view->markup().sections().size());
}

TEST_F(PanoViewTest, UnreliableGeometryOnlyPans)
{
    auto shaky = std::make_shared<volume::Volume>(*volume);
    // A length in millimetres needs a known slice spacing. Without it the view refuses the ruler
    // and stays with the pan tool, and it shows no implants although the record holds one.
    shaky->hasReliableSliceGeometry = false;
    volume = shaky;
    record.panoramaCurve = std::vector<std::vector<double>>{{5, 20}, {45, 20}};
    record.implants.resize(1);
    auto view = makeView();
    waitForSections(*view);
    view->selectSectionTool(MeasurementTool::distance);
    EXPECT_EQ(MeasurementTool::pan, view->csTool());
    EXPECT_TRUE(view->implants().empty());
}

TEST_F(PanoViewTest, SelectionExpansionAndStepping)
{
    record.panoramaCurve = std::vector<std::vector<double>>{{5, 20}, {45, 20}};
    auto view = makeView();
    waitForSections(*view);
    const auto& sections = view->crossSections();
    ASSERT_GE(sections.size(), 4u);
    // The first call on a section selects it and the second, on the section already selected,
    // enlarges it. Other tests make the same call twice to open the enlarged view.
    view->selectOrExpandSection(sections[1].id);
    EXPECT_FALSE(view->expandedSectionID());
    view->selectOrExpandSection(sections[1].id);
    EXPECT_EQ(sections[1].id, view->expandedSectionID());
    // Steps are relative to the enlarged section, 1 + 3 = 4, and take the selection along. They
    // stop at the ends of the list and do not wrap, as the step of -100 shows.
    view->cycleExpandedSection(3);
    EXPECT_EQ(sections[4].id, view->expandedSectionID());
    EXPECT_EQ(sections[4].id, view->selectedSectionID());
    view->cycleExpandedSection(-100);
    EXPECT_EQ(sections[0].id, view->expandedSectionID());
    view->cycleExpandedSection(-1);
    EXPECT_EQ(sections[0].id, view->expandedSectionID());

    // A wider spacing rebuilds the list; the enlarged section follows to the nearest one.
    const double arc = sections[0].arcPositionMM;
    view->spacingMM = 5;
    view->scheduleCrossSections();
    // The list is rebuilt later, through the event loop, so the change of the first arc position
    // is what tells that the new list is in place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->crossSections()[0].arcPositionMM != arc; }, 3000));
    // A rebuilt list has new ids, so the enlarged section cannot be kept by its id and is found
    // again by its position along the arc.
    EXPECT_EQ(view->crossSections()[0].id, view->expandedSectionID());
    view->closeExpandedSection();
    EXPECT_FALSE(view->expandedSectionID());
}

TEST_F(PanoViewTest, ExportIsTwiceTheLayoutAndNothingWithoutAWindow)
{
    record.panoramaCurve = std::vector<std::vector<double>>{{5, 20}, {45, 20}};
    auto view = makeView();
    waitForSections(*view);
    // A copy with a slice of known size replaces the computed one: 80 x 40 pixels of 0.5 mm are 40
    // x 20 mm. At 20 points per mm with 10 points on either side the layout is 820 wide, and the
    // export doubles that to 1640.
    PanoCrossSection section = view->crossSections()[0];
    section.slice.width = 80;
    section.slice.height = 40;
    section.slice.pixelSize = {0.5, 0.5};
    section.slice.data.assign(80 * 40, 1000);
    view->exportSection(section, 4);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(QStringLiteral("cross_section_4"), savedName);
    EXPECT_EQ(1640, saved.width());
    EXPECT_GT(saved.height(), 2 * (400 + 26));

    // Cleared first, since the picture of the first export would otherwise hide that the second
    // one saved nothing.
    saved = {};
    view->setWindow({400, 0});
    view->exportSection(section, 4);
    EXPECT_TRUE(saved.isNull());
}

TEST_F(PanoViewTest, TheExportKeepsTheImplantOnThePictureAndOffTheCaption)
{
    // The implant has to sit on a section whose place is known only once a view has computed it,
    // while implants are read from the record at loading. So one view supplies the geometry and a
    // second one loads the finished record.
    record.panoramaCurve = std::vector<std::vector<double>>{{5, 20}, {45, 20}};
    auto probe = makeView();
    waitForSections(*probe);
    PanoCrossSection section = probe->crossSections()[0];
    probe.reset();
    // A 10 mm implant on the section's centre line whose apex lies 3 mm below the picture.
    planning::DentalImplant implant;
    implant.id = core::Uuid::random();
    // The centre lies 8 mm below the section's centre, so a 10 mm body covers 3 to 13 mm. The
    // picture ends 10 mm below its centre, which leaves the 3 mm that must be cut off.
    implant.centerMM = section.centerMM + section.vMM * 8.0;
    implant.axisDirection = section.vMM * -1.0;
    record.implants = {implant};
    auto view = makeView();
    waitForSections(*view);
    ASSERT_EQ(1u, view->implants().size());
    section.slice.width = 80;
    section.slice.height = 40;
    section.slice.pixelSize = {0.5, 0.5};
    section.slice.data.assign(80 * 40, 1000);
    view->exportSection(section, 1);
    ASSERT_FALSE(saved.isNull());
    // 40 x 20 mm at 20 points per mm from (10, 10), twice: the picture ends at row 820 and the
    // implant's column is 820. Its body reaches row 820 + 2 x 60; nothing of it below the picture.
    const auto brightIn = [&](int top, int bottom) {
        // Counts the lighter pixels in a band 20 columns to each side of column 820. One
        // millimetre is 40 pixels in the export, so the band is about 1 mm wide. The lower end is
        // held to the image height so that no pixel outside is read.
        int bright = 0;
        for (int y = top; y < std::min(bottom, saved.height()); ++y)
            for (int x = 800; x <= 840; ++x)
                bright += qGray(saved.pixel(x, y)) > 40 ? 1 : 0;
        return bright;
    };
    EXPECT_GT(brightIn(700, 818), 0) << "the implant is drawn on the picture";
    // The counts stop at row 818 and start again at 822, which keeps the picture's own edge at row
    // 820 out of both of them.
    EXPECT_EQ(brightIn(822, saved.height()), 0);
}

TEST_F(PanoViewTest, AHandleClickWithoutMovementRegistersNoStepAndADragOne)
{
    record.panoramaCurve = std::vector<std::vector<double>>{{10, 20}, {25, 12}, {40, 20}};
    auto view = makeView();
    // The view needs a real size and has to be shown before toView can give the place of a handle
    // on the screen.
    view->resize(1200, 900);
    view->show();
    waitForSections(*view);
    auto* pane = view->findChild<PanoAxialPane*>();
    ASSERT_TRUE(pane);
    // A click that moved the handle to the pointer would change the point and leave an undo step;
    // pressing off centre makes that visible.
    const QPoint handle = pane->toView({25, 12}).toPoint() + QPoint(3, 2); // off centre, within the handle
    QTest::mouseClick(pane, Qt::LeftButton, {}, handle);
    EXPECT_EQ(0, undo.count());
    EXPECT_EQ((core::Vec2{25, 12}), view->markup().curve().controlPoints[1]);

    QTest::mousePress(pane, Qt::LeftButton, {}, handle);
    // The move is built by hand so that it carries the left button as held, which marks it as part
    // of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(handle + QPoint(0, 40)), pane->mapToGlobal(QPointF(handle + QPoint(0, 40))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane, &move);
    QTest::mouseRelease(pane, Qt::LeftButton, {}, handle + QPoint(0, 40));
    EXPECT_EQ(1, undo.count());
    EXPECT_EQ(QStringLiteral("Изменить кривую"), undo.undoText());
    EXPECT_GT(view->markup().curve().controlPoints[1].y, 12);
    // The pointer stays 3 pixels to the right of the handle, yet x is still exactly 25: the drag
    // moves the point by the pointer's travel and does not set it to the pointer's position.
    EXPECT_EQ(25, view->markup().curve().controlPoints[1].x);
    // One write covers the click and the drag together, so neither the click nor the move in
    // between stored anything.
    EXPECT_EQ(1, writes);
}

TEST_F(PanoViewTest, DoubleClickWithTheRulerOnlyResetsTheZoom)
{
    record.panoramaCurve = std::vector<std::vector<double>>{{5, 20}, {45, 20}};
    auto view = makeView();
    view->resize(1200, 900);
    view->show();
    waitForSections(*view);
    view->selectOrExpandSection(view->crossSections()[1].id);
    view->selectOrExpandSection(view->crossSections()[1].id);
    auto* expanded = view->findChild<ExpandedCrossSection*>();
    ASSERT_TRUE(expanded);
    view->selectSectionTool(MeasurementTool::distance);
    const QPoint centre = expanded->imageRect().center().toPoint();
    QTest::mouseDClick(expanded, Qt::LeftButton, {}, centre);
    EXPECT_FALSE(view->csInProgress()) << "the release of the double click places no point";
    // The same place takes a point with a single click, so it was the double click, not the tool
    // or the position, that kept the ruler from starting.
    QTest::mouseClick(expanded, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(view->csInProgress());
    // Escape closes the enlarged section even though a ruler has been started on it.
    QTest::keyClick(expanded, Qt::Key_Escape);
    EXPECT_FALSE(view->expandedSectionID());
}

TEST_F(PanoViewTest, AutoCurveWithoutTeethIsTheFallbackAsOneStep)
{
    record.panoramaCurve = std::vector<std::vector<double>>{{10, 20}, {40, 20}};
    modelAnswers = false; // no segmentation: the run ends on the next turn of the event loop
    auto view = makeView();
    waitForSections(*view);
    view->runAutoCurve();
    // The run cannot have ended yet, because the event loop has not turned since it started. That
    // is what makes the second press fall into a running one.
    EXPECT_TRUE(view->autoCurveRunning());
    view->runAutoCurve(); // a second press while running starts nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->autoCurveRunning(); }, 3000));
    EXPECT_EQ(view->fallbackCurve(), view->markup().curve());
    EXPECT_EQ(9u, view->markup().curve().controlPoints.size());
    // One step and one write for two presses: the second press neither queued another run nor
    // changed the curve.
    EXPECT_EQ(1, undo.count());
    EXPECT_EQ(QStringLiteral("Авто-кривая"), undo.undoText());
    EXPECT_EQ(1, writes);
    undo.undo();
    EXPECT_EQ((std::vector<core::Vec2>{{10, 20}, {40, 20}}), view->markup().curve().controlPoints);
    // The undo asked for a new panorama along the restored curve.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->panoramaSliceCurve() == view->markup().curve(); }, 3000));
}

TEST_F(PanoViewTest, FilteredPanoramasOfOlderSettingsAreDropped)
{
    record.panoramaCurve = std::vector<std::vector<double>>{{10, 20}, {40, 20}};
    auto view = makeView();
    waitForSections(*view);
    view->setWindow({1500, 1000});
    view->setFilterMode(1);
    view->setWindow({40, 400}); // while the first filter job may still run
    // Built directly with the settings the view is expected to have: the newest window, filter
    // mode 1 and a strength of 0.5. If the view's defaults change, these arguments must change
    // with them.
    const auto expected = tintPanorama({*view->panoramaSlice(), {40, 400}, 1.0, 0.0, false, 1, 0.5f});
    ASSERT_TRUE(expected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toQImage(*expected) == view->panoramaImage(); }, 3000))
        << "the filtered image of the newest window";
    const auto older = tintPanorama({*view->panoramaSlice(), {1500, 1000}, 1.0, 0.0, false, 1, 0.5f});
    // Shows that the two windows give different pictures. If they were equal, the wait above could
    // also be satisfied by the older job.
    EXPECT_NE(toQImage(*older), view->panoramaImage());
    view->setFilterMode(0);
    view->setWindow({400, 0});
    EXPECT_TRUE(view->panoramaImage().isNull()) << "no window, no image";
}

TEST_F(PanoViewTest, ThumbnailsFollowTheirListOnly)
{
    record.panoramaCurve = std::vector<std::vector<double>>{{10, 20}, {40, 20}};
    auto view = makeView();
    waitForSections(*view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->thumbnails().size() == view->crossSections().size(); }, 3000));
    for (const PanoCrossSection& section : view->crossSections())
        EXPECT_TRUE(view->thumbnails().contains(section.id));
    // A new list is not given the old list's thumbnails.
    view->spacingMM = 3;
    view->scheduleCrossSections();
    // Read before the event loop turns again, while the old list is still in place; the rebuilt
    // list is then recognised by its different first id.
    const core::Uuid first = view->crossSections()[0].id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->crossSections()[0].id != first; }, 3000));
    // Checked as soon as the new list is seen. Thumbnails come after their list, so one present
    // here would have been carried over from the old list.
    EXPECT_FALSE(view->thumbnails().contains(view->crossSections()[0].id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->thumbnails().contains(view->crossSections()[0].id); }, 3000));
}

TEST(SectionZoomTest, MagnifyKeepsThePointUnderThePointerAndStopsAtTheLimits)
{
    SectionZoom zoom;
    const QSizeF fitted(200, 400);
    const QSizeF area(800, 400);
    // Away from the middle of the area, (400, 200), so that zooming about the middle would move
    // the picture under the pointer and fail the checks below.
    const QPointF pointer(350, 100);
    const QRectF before = zoom.imageRect(fitted, area);
    const QPointF relative((pointer.x() - before.left()) / before.width(), (pointer.y() - before.top()) / before.height());
    zoom.magnify(0.1, pointer, fitted, area); // Ctrl+scroll of 20 units
    EXPECT_DOUBLE_EQ(1.1, zoom.zoom);
    const QRectF after = zoom.imageRect(fitted, area);
    EXPECT_NEAR(pointer.x(), after.left() + relative.x() * after.width(), 1e-9);
    EXPECT_NEAR(pointer.y(), after.top() + relative.y() * after.height(), 1e-9);
    for (int i = 0; i < 100; ++i)
        zoom.magnify(1.0, pointer, fitted, area);
    EXPECT_DOUBLE_EQ(20.0, zoom.zoom);
    const QPointF pan = zoom.pan;
    // The pointer is now in a corner, so working out the pan again would move it even though the
    // zoom can no longer grow.
    zoom.magnify(1.0, {0, 0}, fitted, area);
    EXPECT_EQ(pan, zoom.pan) << "a magnify at the limit leaves the pan";
    zoom.reset();
    // In a picture without size the pointer has no relative position to hold on to, so the zoom
    // stays at 1.
    zoom.magnify(0.5, pointer, {0, 0}, area);
    EXPECT_DOUBLE_EQ(1.0, zoom.zoom) << "an empty area ignores magnification";
}

TEST_F(PanoViewTest, EnlargedSectionKeysAndWheel)
{
    record.panoramaCurve = std::vector<std::vector<double>>{{5, 20}, {45, 20}};
    auto view = makeView();
    view->resize(1200, 900);
    view->show();
    waitForSections(*view);
    // A copy of the list, so the ids that at() looks up stay the same whatever the view does
    // later.
    const auto sections = view->crossSections();
    view->selectOrExpandSection(sections[3].id);
    view->selectOrExpandSection(sections[3].id);
    auto* expanded = view->findChild<ExpandedCrossSection*>();
    ASSERT_TRUE(expanded);
    const auto at = [&](std::size_t i) { return std::optional<core::Uuid>(sections[i].id); };
    QTest::keyClick(expanded, Qt::Key_Left);
    EXPECT_EQ(at(2), view->expandedSectionID());
    QTest::keyClick(expanded, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(at(1), view->expandedSectionID()) << "Shift is not looked at";
    QTest::keyClick(expanded, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(at(1), view->expandedSectionID()) << "Ctrl+arrows pass through";

    const QPointF centre = expanded->imageRect().center();
    // A filled pixel delta stands for a touchpad and an empty one for a mouse wheel. The two are
    // counted in different ways below.
    const auto wheel = [&](QPoint pixel, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWheelEvent event(centre, expanded->mapToGlobal(centre), pixel, angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(expanded, &event);
    };
    // The angle of -360 is three notches of 120 in a single event and still moves one section on,
    // from 1 to 2.
    wheel({}, {0, -360}); // one notch or three: one section
    EXPECT_EQ(at(2), view->expandedSectionID());
    // A precise step takes 24 units: 30 makes one step back and leaves 6.
    wheel({0, 30}, {0, 30}); // precise: one back, 6 kept
    EXPECT_EQ(at(1), view->expandedSectionID());
    // The 18 units here and the 6 kept from before make 24, just enough for another step. Without
    // the remainder the section would not change.
    wheel({0, 18}, {0, 18});
    EXPECT_EQ(at(0), view->expandedSectionID());
    // A high-resolution wheel's notch comes as eight events of 15 eighths of a degree.
    for (int i = 0; i < 7; ++i)
        wheel({}, {0, -15});
    // Seven events add up to 105 of the 120 units of a notch; the eighth completes it.
    EXPECT_EQ(at(0), view->expandedSectionID()) << "part of a notch";
    wheel({}, {0, -15});
    EXPECT_EQ(at(1), view->expandedSectionID()) << "one notch, one section";
    // With Ctrl the same movement zooms and does not step: 20 units are a tenth, so 1.0 becomes
    // 0.9.
    wheel({0, -20}, {0, -20}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(0.9, expanded->zoom().zoom);
    QTest::keyClick(expanded, Qt::Key_0);
    EXPECT_DOUBLE_EQ(1.0, expanded->zoom().zoom);
}

TEST_F(PanoViewTest, InTheWindowsOfAClinicThePanesStandApartAndNothingIsCut)
{
    record.panoramaCurve = std::vector<std::vector<double>>{{5, 20}, {45, 20}};
    // The mode's area of a window, as the window lays the mode screen out (its menu bar
    // takes 20 points): the default 1200 x 800, a 1280 x 720 laptop, 1366 x 768, 1920 x 1080,
    // a 1920 x 1080 screen at 200 % (960 x 540) and the window's own 680 x 520 minimum.
    struct Case {
        QSize area;
        bool wholePanorama; // the window has room for the 280-point panorama
        bool roomyOverview; // and for the overview's 160 points
    };
    // As height runs short the panorama gives way first: at 700 points it is below 280 while the
    // overview keeps its room. At 520 and 500 both may shrink to their smaller limits.
    for (const Case c : {Case{{1200, 780}, true, true}, Case{{1280, 700}, false, true}, Case{{1366, 748}, true, true},
                         Case{{1920, 1060}, true, true}, Case{{960, 520}, false, false},
                         Case{{680, 500}, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.area.width() << " x " << c.area.height());
        QWidget window;
        window.setFixedSize(c.area);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto owned = makeView();
        // Adding the view to the layout makes the window its parent, which deletes it at the end
        // of the round. The unique_ptr has to let go, or the view would be deleted twice.
        PanoView* view = owned.release();
        column->addWidget(view);
        window.show();
        waitForSections(*view);
        QCoreApplication::processEvents();
        auto* axial = view->findChild<PanoAxialPane*>();
        auto* panorama = view->findChild<PanoramaPane*>();
        auto* strip = view->findChild<CrossSectionStrip*>();
        ASSERT_TRUE(axial && panorama && strip);
        if (c.wholePanorama)
            EXPECT_EQ(panorama->height(), 280);
        else
            EXPECT_GE(panorama->height(), PanoramaPane::leastHeight);
        EXPECT_GE(strip->height(), strip->minimumHeight()) << "whole cards with their captions";
        EXPECT_LE(strip->mapTo(&window, QPoint(0, strip->height())).y(), window.height());
        EXPECT_GE(axial->height(), c.roomyOverview ? PanoAxialPane::roomyHeight : PanoAxialPane::squeezedHeight);
        // QRect::bottom() is the last row inside the rectangle, so a strict comparison lets panes
        // touch but not share a row: a pane of 280 rows from 0 has its bottom at 279 and the next
        // may start at 280.
        EXPECT_LT(axial->geometry().bottom(), panorama->geometry().top()) << "no pane over another";
        EXPECT_LT(panorama->geometry().bottom(), strip->geometry().top()) << "the strip covered the thickness menu";
        // The thickness menu stands whole inside the panorama pane.
        const auto children = panorama->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        ASSERT_FALSE(children.empty());
        for (const QWidget* child : children) {
            // A hidden child may keep a geometry that the layout no longer maintains, so only
            // visible ones are held to the pane.
            if (child->isVisible()) {
                EXPECT_TRUE(panorama->rect().contains(child->geometry())) << child->metaObject()->className();
            }
        }
        EXPECT_TRUE(QRectF(panorama->rect()).contains(panorama->imageRect())) << "the whole panorama is drawn";
    }
}

TEST_F(PanoViewTest, AMouseWheelOverTheStripMovesAlongItsCards)
{
    record.panoramaCurve = std::vector<std::vector<double>>{{5, 20}, {45, 20}};
    auto view = makeView();
    // Narrow on purpose: the cards must not all fit, or the scroll bar would have no range to move
    // in.
    view->resize(600, 900);
    view->show();
    waitForSections(*view);
    QCoreApplication::processEvents();
    auto* strip = view->findChild<CrossSectionStrip*>();
    ASSERT_TRUE(strip);
    auto* area = strip->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    QScrollBar* bar = area->horizontalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 3000)) << "more cards than the strip shows";
    // A scroll area gets its wheel events through the viewport, so they are sent there and not to
    // the area itself.
    QWidget* row = area->viewport();
    const auto turn = [&](QPoint pixel, QPoint angle) {
        const QPointF at(row->width() / 2.0, row->height() / 2.0);
        QWheelEvent event(at, row->mapToGlobal(at), pixel, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(row, &event);
    };
    turn({}, {0, -120}); // a notch down: on along the arch by a card
    EXPECT_EQ(bar->value(), 134);
    for (int eighth = 0; eighth < 8; ++eighth)
        turn({}, {0, 15}); // a high-resolution notch back up
    // Eight events of 15 make one notch of 120, and the strip returns to exactly 0: the parts are
    // added up without a rounding error staying behind.
    EXPECT_EQ(bar->value(), 0);
    // A touchpad moves the strip by its own pixels, 30 for 30, and is not rounded to whole cards
    // of 134.
    turn({-30, 0}, {-30, 0}); // a touchpad's sideways swipe
    EXPECT_EQ(bar->value(), 30);
}

TEST_F(PanoViewTest, ToolbarFollowsTheWidthAndTheWindowMenuItsVolume)
{
    // The view gets this very object through a const pointer while the test keeps one it can write
    // through, so the later change of fileWindow reaches the view without a reload.
    auto withFile = std::make_shared<volume::Volume>(*volume);
    withFile->suggestedWindow = {300, 1800};
    withFile->fileWindow = volume::SliceRenderer::Window{300, 1800};
    volume = withFile;
    record.panoramaCurve = std::vector<std::vector<double>>{{5, 20}, {45, 20}};
    auto view = makeView();
    // One point below the width of 1000 at which the button labels change.
    view->resize(999, 900);
    view->show();
    waitForSections(*view);
    EXPECT_EQ(QStringLiteral("Из файла"), windowPresetThirdTitle(*view));
    // Width comes first here, the other way round from a Window, which would be written {40, 400}.
    EXPECT_EQ(QStringLiteral("W 400 / L 40"), windowMenuTitle(400, 40));
    // Takes the accessible names of the visible buttons, so a button that appears, disappears or
    // is renamed changes the list.
    const auto labels = [&] {
        QStringList texts;
        for (auto* button : view->findChildren<ui::QuorToolButton*>())
            if (button->isVisible())
                texts << button->accessibleName();
        return texts;
    };
    QCoreApplication::processEvents();
    const QStringList compact = labels();
    view->resize(1000, 900);
    QCoreApplication::processEvents();
    EXPECT_NE(compact, labels()) << "labels come back at 1000 points";

    // The file's window now differs from the suggested {300, 1800}, so the third preset can no
    // longer be called the file's own and gets the automatic title.
    withFile->fileWindow = volume::SliceRenderer::Window{300, 1700};
    EXPECT_EQ(QStringLiteral("Авто"), windowPresetThirdTitle(*view));
}

TEST(PanoLayerTextTest, TheThinSliceKeepsItsTenthAndTheSlabsReadWhole)
{
    // 1.5 mm used to read "слой 2 мм" under the menu whose item says 1.5 мм.
    const struct {
        double mm;
        const char* text;
    } cases[] = {{1.5, "слой 1.5 мм"}, {8, "слой 8 мм"}, {15, "слой 15 мм"}, {25, "слой 25 мм"}, {40, "слой 40 мм"}};
    // Whole thicknesses are written without a decimal and 1.5 keeps its own. The expected texts
    // are UTF-8 bytes, so they have to be converted before they are compared.
    for (const auto& c : cases)
        EXPECT_EQ(panoramaLayerText(c.mm), QString::fromUtf8(c.text)) << c.mm;
}

} // namespace
} // namespace quor::pano
