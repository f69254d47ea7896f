// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomymode/AnatomyView.h"

#include "AnatomyFixture.h"
#include "anatomymode/AnatomyExplodeView.h"
#include "anatomymode/FrameHold.h"
#include "anatomymode/LayerCrossFade.h"
#include "core/Uuid.h"
#include "desktop/GpuContext.h"
#include "render/Volume3DRenderer.h"
#include "ui/QuorSegmented.h"
#include "view3d/AnatomicalView.h"
#include "view3d/Volume3DFrames.h"
#include "view3d/Volume3DView.h"
#include "workspace/overlays/AirwayOverlay.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>

namespace quor::anatomymode::test {
namespace {

class AnatomyViewTest : public AnatomyFixture {
protected:
    std::unique_ptr<AnatomyView> open(bool withTexture = true)
    {
        const auto [volume, built] = cachedVolume();
        texture = built;
        auto view = std::make_unique<AnatomyView>(volume, withTexture ? built : nullptr, "A", *store, &defaults);
        view->resize(320, 240); // small: llvmpipe draws the 3-D layer on the CPU
        return view;
    }

    static planning::DentalImplant implantAt(core::Vec3 centre)
    {
        planning::DentalImplant implant;
        implant.id = core::Uuid::random();
        implant.centerMM = centre;
        implant.axisDirection = {0, 0, 1};
        return implant;
    }

    LibraryStore::TexturePtr texture;
};

TEST_F(AnatomyViewTest, TheSwitchSitsRightOfThePatientPill)
{
    const std::pair<double, double> cases[] = {{0, 260}, {300, 312}, {240, 260}, {248, 260}, {249, 261}};
    for (const auto& [pill, inset] : cases)
        EXPECT_EQ(AnatomyView::switchLeadingInset(pill), inset) << pill;
}

TEST_F(AnatomyViewTest, TheExplodeLayerIsOfferedOnlyWithItsSettingAndKeptOnceMade)
{
    if (!desktop::GpuContext::shared())
        GTEST_SKIP() << "no GPU context";
    const auto view = open();
    view->show();
    EXPECT_EQ(view->switcher(), nullptr);
    EXPECT_EQ(view->displayMode(), AnatomyDisplayMode::volume);

    defaults.setValue(QString::fromLatin1(AnatomyView::showExplodeModeKey), true);
    view->pollSettings();
    ASSERT_NE(view->switcher(), nullptr);
    view->setPillTrailing(300);
    EXPECT_EQ(view->switcher()->x(), 312);
    EXPECT_EQ(view->explodeLayer(), nullptr); // not made before it is chosen

    view->switcher()->pressSegment(1); // "Разрыв"
    EXPECT_EQ(view->displayMode(), AnatomyDisplayMode::explode);
    ASSERT_NE(view->explodeLayer(), nullptr);
    AnatomyExplodeView* explode = view->explodeLayer();
    EXPECT_FALSE(view->volumeLayer()->isVisible());
    // The volume layer's still fades out over the explode layer, under the switch.
    const QPointer<LayerCrossFade> fade = view->crossFade();
    ASSERT_NE(fade, nullptr);
    const QObjectList& stack = view->children();
    EXPECT_GT(stack.indexOf(fade.data()), stack.indexOf(explode));
    EXPECT_LT(stack.indexOf(fade.data()), stack.indexOf(view->switcher()));
    EXPECT_EQ(fade->size(), view->size());
    EXPECT_TRUE(waitUntil([&] { return fade.isNull(); }));

    view->switcher()->pressSegment(0);
    view->switcher()->pressSegment(1);
    EXPECT_EQ(view->explodeLayer(), explode); // shown again without a rebuild

    // Turning the setting off in the explode layer goes back to the volume layer.
    defaults.setValue(QString::fromLatin1(AnatomyView::showExplodeModeKey), false);
    view->pollSettings();
    EXPECT_EQ(view->switcher(), nullptr);
    EXPECT_EQ(view->displayMode(), AnatomyDisplayMode::volume);
    EXPECT_TRUE(view->explodeOpened());
    EXPECT_TRUE(view->volumeLayer()->isVisible());
    EXPECT_FALSE(explode->isVisible());
}

TEST_F(AnatomyViewTest, EveryJobSharesOneSegmentation)
{
    if (!desktop::GpuContext::shared())
        GTEST_SKIP() << "no GPU context";
    planning::StoredSeriesMeasurements record = planning::StoredSeriesMeasurements::empty("A", 0);
    record.implants = {implantAt({32, 30, 30})};
    ASSERT_TRUE(planning::MeasurementsStore::shared().save(record));
    defaults.setValue(QString::fromLatin1(AnatomyView::showExplodeModeKey), true);

    const auto view = open();
    view->show();
    view->requestAirway();
    view->requestAirway(); // a second request while the first runs does nothing
    view->setDisplayMode(AnatomyDisplayMode::explode);
    ASSERT_TRUE(view->explodeLayer());
    EXPECT_TRUE(view->airwayRunning());
    released->store(true);
    ASSERT_TRUE(waitUntilFor(30000, [&] {
        return view->airwayDone() && !view->teethLoading() && !view->modelLoading() && view->content() &&
               view->explodeLayer()->model().maskState != ExplodeViewModel::MaskState::working;
    }));
    EXPECT_EQ(segmentCalls->load(), 1);
    EXPECT_FALSE(view->airwayRunning());
    EXPECT_TRUE(view->airwayNote().has_value());
    EXPECT_EQ(view->plan().implants.size(), 1u);
    EXPECT_EQ(view->planSerial(), 1);
}

TEST_F(AnatomyViewTest, TheWindowNeverWaitsForABusyGpuThreadWhileTheMasksArrive)
{
    desktop::GpuContext* gpu = desktop::GpuContext::shared();
    if (!gpu)
        GTEST_SKIP() << "no GPU context";
    const auto view = open();
    view->show();
    // The GPU thread is held by a long job (on a software renderer: a volume texture and its
    // mip levels under load), while the air mask, the teeth and the airway are made.
    const auto gpuHeld = std::make_shared<std::atomic<bool>>(true);
    ASSERT_TRUE(gpu->submit([gpuHeld](QOpenGLFunctions_4_5_Core&) {
        for (int waited = 0; gpuHeld->load() && waited < 12000; ++waited)
            QThread::msleep(1);
    }));
    view->requestAirway();
    released->store(true);
    QElapsedTimer beat;
    beat.start();
    qint64 longestStallMS = 0;
    const auto beatOnce = [&] {
        longestStallMS = std::max(longestStallMS, beat.restart());
        return false;
    };
    (void)waitUntilFor(4000, beatOnce); // the masks' work ends and waits for the GPU thread
    gpuHeld->store(false);
    ASSERT_TRUE(waitUntilFor(30000, [&] {
        beatOnce();
        return view->airwayDone() && !view->modelLoading() && !view->teethLoading();
    }));
    EXPECT_TRUE(view->airMask());
    EXPECT_TRUE(view->teethAssets());
    EXPECT_LT(longestStallMS, 2000) << "the window waited for the GPU thread";
}

/// The pixels of `view` as the screen shows them (each 3-D pane by the frame it presents,
/// without waiting for one under way).
QImage shownPicture(QWidget& view)
{
    return LayerCrossFade::still(&view).convertToFormat(QImage::Format_RGB32);
}

/// The points where `picture` is bright, away from the centre band where a hold writes its line.
std::vector<QPoint> brightPoints(const QImage& picture)
{
    std::vector<QPoint> points;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            if (std::abs(y - picture.height() / 2) > 50 && qGray(picture.pixel(x, y)) > 80)
                points.emplace_back(x, y);
    return points;
}

/// How many of `points` are black in `picture`.
std::size_t blackAt(const QImage& picture, const std::vector<QPoint>& points)
{
    return static_cast<std::size_t>(
        std::count_if(points.begin(), points.end(), [&](QPoint p) { return qGray(picture.pixel(p)) < 8; }));
}

TEST_F(AnatomyViewTest, ComingBackWhileTheTeethAreFoundShowsTheLastFrameAndTheWorkUntilTheLayerDrawsAgain)
{
    desktop::GpuContext* gpu = desktop::GpuContext::shared();
    if (!gpu)
        GTEST_SKIP() << "no GPU context";
    const auto view = open();
    view->show();
    // Before its first frame the layer is covered by the line of the work under way (the
    // segmentation is held, so the teeth are being found).
    ASSERT_NE(view->frameHold(), nullptr);
    EXPECT_TRUE(view->frameHold()->still().isNull());
    EXPECT_EQ(view->frameHold()->text(), QString::fromUtf8(FrameHold::teethText));
    ASSERT_TRUE(waitUntilFor(30000, [&] { return view->frameHold() == nullptr; }));
    const QImage live = shownPicture(*view);
    const std::vector<QPoint> head = brightPoints(live);
    ASSERT_GT(head.size(), 50u) << "the phantom's frame shows nothing bright";

    // Another mode is chosen: the layer gives its frame up, its still stays in front.
    view->setRendererActive(false);
    ASSERT_NE(view->frameHold(), nullptr);
    EXPECT_FALSE(view->frameHold()->still().isNull());

    // Back while the GPU thread is held (on a software renderer: the processors are busy with
    // the segmentation), so the layer's new frame cannot come yet.
    const auto gpuHeld = std::make_shared<std::atomic<bool>>(true);
    ASSERT_TRUE(gpu->submit([gpuHeld](QOpenGLFunctions_4_5_Core&) {
        for (int waited = 0; gpuHeld->load() && waited < 12000; ++waited)
            QThread::msleep(1);
    }));
    view->setRendererActive(true);
    // The layer has painted and its frame waits for the GPU thread.
    render::Volume3DRenderer& renderer = view->volumeLayer()->model().renderer();
    ASSERT_TRUE(waitUntilFor(10000, [&] { return renderer.frameUnderWay(); }));
    ASSERT_NE(view->frameHold(), nullptr);
    EXPECT_TRUE(view->frameHold()->isVisible());
    EXPECT_EQ(view->frameHold()->text(), QString::fromUtf8(FrameHold::teethText));
    EXPECT_EQ(blackAt(shownPicture(*view), head), 0u) << "the pane went black while its frame was drawn";

    gpuHeld->store(false);
    ASSERT_TRUE(waitUntilFor(30000, [&] { return view->frameHold() == nullptr; }));
    EXPECT_EQ(blackAt(shownPicture(*view), head), 0u);
    released->store(true);
    ASSERT_TRUE(waitUntilFor(30000, [&] { return !view->teethLoading(); }));
}

TEST_F(AnatomyViewTest, AFrameStartedBeforeTheCameraTurnedDoesNotEndTheHold)
{
    desktop::GpuContext* gpu = desktop::GpuContext::shared();
    if (!gpu)
        GTEST_SKIP() << "no GPU context";
    const auto view = open();
    view->show();
    ASSERT_TRUE(waitUntilFor(30000, [&] { return view->frameHold() == nullptr; }));
    view3d::Volume3DView& layer = *view->volumeLayer();
    const render::Volume3DRenderer& renderer = layer.model().renderer();

    // Away and back while the GPU thread is held: the layer's frame waits there while the
    // camera turns to the skull from below (on a busy software renderer a turn of the camera
    // ends long before a frame does).
    view->setRendererActive(false);
    const auto gpuHeld = std::make_shared<std::atomic<bool>>(true);
    ASSERT_TRUE(gpu->submit([gpuHeld](QOpenGLFunctions_4_5_Core&) {
        for (int waited = 0; gpuHeld->load() && waited < 12000; ++waited)
            QThread::msleep(1);
    }));
    view->setRendererActive(true);
    ASSERT_TRUE(waitUntilFor(10000, [&] { return renderer.frameUnderWay(); }));
    layer.setCameraViewRequest(view3d::VolumeCameraViewRequest{view3d::AnatomicalView::bottom, core::Uuid::random()});
    ASSERT_TRUE(layer.model().cameraMoving());
    ASSERT_TRUE(
        waitUntilFor(10000, [&] { return !layer.model().cameraMoving() && !layer.frames().scaler().isMoving(); }));
    EXPECT_FALSE(layer.frames().presentsCurrentLook());
    gpuHeld->store(false);

    // The frame of the front view comes first; the hold ends only on the view from below,
    // as a picture of the pane (which waits for its current look) shows it.
    ASSERT_TRUE(waitUntilFor(30000, [&] { return view->frameHold() == nullptr; }));
    const QImage shown = shownPicture(*view);
    EXPECT_TRUE(layer.frames().presentsCurrentLook());
    const QImage current = layer.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::vector<QPoint> below = brightPoints(current);
    ASSERT_GT(below.size(), 50u);
    EXPECT_EQ(blackAt(shown, below), 0u) << "the hold ended on the frame of the view before the turn";
    released->store(true);
    ASSERT_TRUE(waitUntilFor(30000, [&] { return !view->teethLoading(); }));
}

TEST_F(AnatomyViewTest, ANewTextureDropsTheFirstTeethRun)
{
    if (!desktop::GpuContext::shared())
        GTEST_SKIP() << "no GPU context";
    const auto view = open(false);
    QSignalSpy applied(view.get(), &AnatomyView::teethApplied);
    view->show();
    ASSERT_NE(view->preparingView(), nullptr);
    EXPECT_TRUE(view->preparingView()->isVisible());
    EXPECT_TRUE(view->teethLoading());
    view->setVolumeTexture(texture); // the teeth run is keyed by the texture
    released->store(true);
    ASSERT_TRUE(waitUntilFor(30000, [&] { return !view->teethLoading(); }));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(segmentCalls->load(), 1);
    ASSERT_TRUE(view->teethModelMap());
    ASSERT_TRUE(view->teethAssets());
    EXPECT_EQ(view->teethAssets()->map.teeth.size(), 1u);
    EXPECT_TRUE(view->teethAssets()->mask);
    // The tooth's share for showing it alone comes with the labels, made off the main thread.
    const auto& isolated = view->teethAssets()->isolated;
    ASSERT_EQ(isolated.size(), 1u);
    EXPECT_EQ(isolated.begin()->first, view->teethAssets()->map.teeth.front().label);
    EXPECT_TRUE(isolated.begin()->second.share);
}

TEST_F(AnatomyViewTest, SavedNumbersRenumberTheTeethAndAnUnreadableFileIsLeftAlone)
{
    if (!desktop::GpuContext::shared())
        GTEST_SKIP() << "no GPU context";
    const auto file = teeth::FindingsStore::shared().fileURL("A");
    ASSERT_TRUE(file);
    const std::string garbage = "{ this is not a findings file";
    std::ofstream(*file) << garbage;

    released->store(true);
    const auto view = open();
    view->show();
    ASSERT_TRUE(waitUntilFor(30000, [&] { return view->teethAssets() != nullptr; }));
    const int modelNumber = view->teethAssets()->map.teeth.at(0).fdi;
    EXPECT_EQ(std::count(notices.begin(), notices.end(), std::string(AnatomyView::unreadableNumberingText)), 1);
    EXPECT_EQ(quor::test::TempDir::read(*file), garbage);

    // A user's number within 4 mm of the tooth renumbers it at the next re-activation.
    const std::array<float, 3> centre = view->teethAssets()->map.teeth.at(0).centerMM;
    teeth::ToothLabel label;
    label.id = core::Uuid::random();
    label.fdi = 21;
    label.source = teeth::FindingSource::user;
    label.centroidMM = {centre[0] + 1.0, centre[1], centre[2]};
    ASSERT_TRUE(teeth::FindingsStore::shared().save(teeth::SeriesFindings{"A", 0, {label}}));
    const auto before = view->teethAssets();
    view->setRendererActive(false);
    view->setRendererActive(true);
    EXPECT_NE(view->teethAssets(), before);
    EXPECT_EQ(view->teethAssets()->map.teeth.at(0).fdi, 21);
    EXPECT_NE(modelNumber, 21);
    EXPECT_EQ(view->teethAssets()->mask, before->mask); // the textures stay
    ASSERT_FALSE(before->isolated.empty());
    EXPECT_EQ(view->teethAssets()->isolated.begin()->second.share, before->isolated.begin()->second.share);
    const auto renumbered = view->teethAssets();
    view->setRendererActive(false);
    view->setRendererActive(true);
    EXPECT_EQ(view->teethAssets(), renumbered); // the same numbering changes nothing
}

TEST_F(AnatomyViewTest, AirwayOutcomesAreToldInWords)
{
    using Kind = anatomy::AirwayAnalysis::Outcome::Kind;
    const std::pair<Kind, std::string> cases[] = {{Kind::cutByField, "Глотка обрезана краем снимка"},
                                                  {Kind::noModel, "AI не нашёл анатомию"},
                                                  {Kind::noPharynx, "Глотка не попала в снимок"},
                                                  {Kind::notAxial, "Срезы снимка не поперечные"}};
    for (const auto& [kind, text] : cases)
        EXPECT_EQ(AnatomyView::airwayNoteText({kind, std::nullopt}), text);
    anatomy::AirwayAnalysis::Profile profile;
    profile.volumeMM3 = 12300;
    profile.minAreaMM2 = 87;
    profile.lengthMM = 53;
    EXPECT_EQ(AnatomyView::airwayNoteText({Kind::measured, profile}),
              workspace::AirwayOverlay::legendText(profile).toStdString());
}

TEST_F(AnatomyViewTest, UnreliableGeometryShowsNoPlanAndTheSamplerReadsTheVolume)
{
    planning::StoredSeriesMeasurements record = planning::StoredSeriesMeasurements::empty("A", 0);
    record.implants = {implantAt({32, 30, 30})};
    ASSERT_TRUE(planning::MeasurementsStore::shared().save(record));
    auto volume = std::make_shared<volume::Volume>(phantomVolume());
    volume->hasReliableSliceGeometry = false;
    AnatomyView view(volume, nullptr, "A", *store, &defaults);
    view.loadPlan();
    EXPECT_TRUE(view.plan().implants.empty());
    EXPECT_EQ(view.planSerial(), 0);

    const render::Float3 p{20.3f, 31.7f, 44.1f};
    const double sample = volume->sampleTrilinear(p.x / volume->voxelSpacing.x, p.y / volume->voxelSpacing.y,
                                                  p.z / volume->voxelSpacing.z);
    EXPECT_DOUBLE_EQ(view.sampleHU(p), volume->rescaleSlope * sample + volume->rescaleIntercept);
}

} // namespace
} // namespace quor::anatomymode::test
