// SPDX-License-Identifier: LicenseRef-Quor
#include "WorkspaceModelFixture.h"
#include "WorkspaceTestVolume.h"

#include "../render/RenderTestSupport.h"
#include "render/VolumeTexture.h"
#include "support/TempDir.h"
#include "ui/ImageSavePanel.h"
#include "workspace/actions/MprSheetExport.h"
#include "workspace/model/PanoramaArch.h"
#include "workspace/actions/PanoramaExport.h"

#include <QImageReader>
#include <QThreadPool>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace quor::workspace::test {
namespace {

using volume::PanoramicCurve;

TEST(PanoramaExportTest, SlabAndRowCountsRoundHalvesAwayFromZero)
{
    struct Row {
        double thickness;
        int k;
    };
    // The counts fit thickness / 0.2 mm, rounded, with at least one sample: 0.5 / 0.2 = 2.5 gives
    // 3. 0.3 / 0.2 looks like a half too, but in double arithmetic it falls just below 1.5 and
    // gives 1. Zero and negative thicknesses give the single sample on the curve.
    for (const Row r : {Row{0, 1}, Row{-1, 1}, Row{0.05, 1}, Row{0.1, 1}, Row{0.3, 1}, Row{0.4, 2}, Row{0.5, 3},
                        Row{1.0, 5}, Row{25, 125}})
        EXPECT_EQ(PanoramaExport::slabCount(r.thickness), r.k) << r.thickness;
    // 400 slices of 0.25 mm are 100 mm high, and 100 / 0.2 gives 500 rows.
    EXPECT_EQ(PanoramaExport::rowCount(*testVolume(2, 2, 400, {1, 1, 0.25})), 500);
}

// A volume whose stored value is 100 + x: along an arch parallel to y at x = 10 the slab
// maximum shows how far across the arch the samples reach.
std::shared_ptr<const volume::Volume> rampVolume()
{
    return testVolume(20, 60, 10, {1, 1, 1}, [](int x, int, int) { return static_cast<std::uint16_t>(100 + x); });
}

// The ramp makes grey values predictable: the pixel is (value - 100) / 20 * 255, truncated. A
// pixel therefore tells which x was sampled, and the image size tells the sampling step along the
// arch and in height.
TEST(PanoramaExportTest, ImageSizeSlabReachAndWindow)
{
    const auto volume = rampVolume();
    const PanoramicCurve curve{{{10, 5}, {10, 55}}}; // 50 mm along +y: normals point to -x
    const volume::SliceRenderer::Window window{110, 20}; // 100 -> 0, 120 -> 255
    const auto thin = PanoramaExport::resamplePanorama(*volume, curve, 0, window);
    ASSERT_TRUE(thin);
    // 50 mm of arch at 0.2 mm gives 250 columns, and 10 slices of 1 mm give 50 rows.
    EXPECT_EQ(thin->width(), 250);
    EXPECT_EQ(thin->height(), 50);
    EXPECT_EQ(thin->format(), QImage::Format_Grayscale8);
    // (110 - 100) / 20 * 255 is 127.5, which is truncated to 127, not rounded to 128.
    EXPECT_EQ(qGray(thin->pixel(100, 25)), 127); // value 110 on the curve
    // 5 mm slab: 25 samples at -2.4...2.4 mm; the largest, 112.4 at x = 12.4, is truncated to 112.
    const auto slab = PanoramaExport::resamplePanorama(*volume, curve, 5.0, window);
    // The expected grey is 153. Had the maximum kept its fraction, 112.4 would give 158, so this
    // also pins the truncation of the sample.
    EXPECT_EQ(qGray(slab->pixel(100, 25)), static_cast<int>(12.0 / 20 * 255));
    // A window of zero width and a curve with a single point each give no image at all.
    EXPECT_FALSE(PanoramaExport::resamplePanorama(*volume, curve, 1.0, {110, 0}));
    EXPECT_FALSE(PanoramaExport::resamplePanorama(*volume, PanoramicCurve{{{1, 1}}}, 1.0, window));
}

TEST(PanoramaExportTest, Monochrome1IsInvertedAboutTheWindowCentre)
{
    // The shared ramp is const, so the flag is set on a copy.
    auto inverted = std::make_shared<volume::Volume>(*rampVolume());
    inverted->isMonochrome1 = true;
    const PanoramicCurve curve{{{5, 5}, {5, 55}}};
    const auto image = PanoramaExport::resamplePanorama(*inverted, curve, 0, {110, 20});
    // The expected grey is 191, from (115 - 100) / 20 = 0.75. Without the inversion, 105 would
    // give 63.
    ASSERT_TRUE(image);
    // Value 105 mirrored about 110 is 115.
    EXPECT_EQ(qGray(image->pixel(10, 5)), static_cast<int>(0.75 * 255));
}

// Gives the model the ramp and a straight 50 mm arch but no texture, so exports from this fixture
// are made on the thread pool.
class ExportFixture : public ModelFixture {
protected:
    ExportFixture()
    {
        model->setVolume(rampVolume());
        model->setCurve(PanoramicCurve{{{10, 5}, {10, 55}}});
    }
};

TEST_F(ExportFixture, OneExportAtATimeAndTheImageIsNamedPanorama)
{
    QStringList names;
    QSize size;
    const auto save = [&](const QImage& image, const QString& name) {
        names << name;
        size = image.size();
    };
    // The second start comes before any event is processed. The first export is therefore still
    // marked as running, even if its pool task has already ended, and the second must be refused.
    EXPECT_TRUE(PanoramaExport::start(*model, {110, 20}, save));
    EXPECT_FALSE(PanoramaExport::start(*model, {110, 20}, save));
    QThreadPool::globalInstance()->waitForDone();
    // The pool only makes the picture; `save` and the clearing of the running flag come through
    // the event loop. Waiting for the pool without processing events would leave both undone.
    processEvents();
    EXPECT_EQ(names, QStringList{QStringLiteral("panorama")});
    EXPECT_EQ(size, QSize(250, 50));
    EXPECT_FALSE(model->panoramaExportRunning);
    // A finished export frees the model for the next one. It is settled before the test ends
    // because `save` refers to locals of this test.
    EXPECT_TRUE(PanoramaExport::start(*model, {110, 20}, save));
    QThreadPool::globalInstance()->waitForDone();
    processEvents();
}

/// A segmentation that is there at once.
SegmentationWait segmentationAtOnce()
{
    // `ready` is called before the wait function returns, so the fit can be started within
    // PanoramaArch::start.
    return [segmentation = std::make_shared<const library::SegmentationResult>()](auto ready) { ready(segmentation); };
}

// Starts an export and an arch fit for one series, switches to another while the fit is still
// held, then lets both end. Neither result may reach the new series, its curve or its file on
// disk.
TEST_F(ExportFixture, ASeriesSwitchDropsTheExportAndTheArchFit)
{
    std::atomic<bool> release = false;
    int saved = 0;
    PanoramaExport::start(*model, {110, 20}, [&](const QImage&, const QString&) { ++saved; });
    PanoramaArch::start(*model, segmentationAtOnce(),
                        [&](const volume::Volume&, const library::SegmentationResult&, const TaskTicket&) {
                            // Holds the fit on its pool thread until the series has been switched,
                            // so its result is certain to be late.
                            while (!release)
                                std::this_thread::yield();
                            return std::optional<PanoramicCurve>(PanoramicCurve{{{1, 1}, {2, 2}}});
                        });
    // Written before the switch so that the new series already has a file, and read back as it
    // stands so that any later write would show as a difference.
    folder.write("measurements/S2.json", R"({"seriesUID": "S2"})");
    const std::string before = quor::test::TempDir::read(folder / "measurements/S2.json");
    bindSeries("S2");
    // Taken after the switch, because the curve to protect is the one the new series shows, not
    // the one set by the fixture.
    const PanoramicCurve shown = model->curve();
    // This must come before waitForDone, which would otherwise wait for the spinning fitter for
    // ever.
    release = true;
    QThreadPool::globalInstance()->waitForDone();
    processEvents();
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(model->curve(), shown);
    EXPECT_FALSE(model->panoramaExportRunning);
    EXPECT_EQ(quor::test::TempDir::read(folder / "measurements/S2.json"), before);
}

/// A smooth 24 mm phantom with its GPU texture, and an arch well inside it.
class GpuExportFixture : public ModelFixture {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp, and the test body is then not run, so tests of this fixture
        // can rely on `texture`.
        if (!render::test::requireContext())
            GTEST_SKIP() << "no GPU context";
        volume = std::make_shared<const volume::Volume>(render::test::smoothPhantom(48, {0.5, 0.5, 0.5}));
        texture = render::VolumeTexture::make(*volume, [] { return false; });
        ASSERT_TRUE(texture);
        model->setVolume(volume);
        model->setVolumeTex(texture);
        model->setCurve(curve);
    }

    // The control points keep at least 5 mm from the sides of the phantom (48 voxels of 0.5 mm),
    // which leaves room for the 1.5 mm that a 3 mm slab reaches to each side.
    const PanoramicCurve curve{{{5, 18}, {8, 8}, {12, 5}, {16, 8}, {19, 18}}};
    const volume::SliceRenderer::Window window{400, 1500};
    std::shared_ptr<const volume::Volume> volume;
    std::shared_ptr<const render::VolumeTexture> texture;
};

// Both ways of making the panorama must give nearly the same picture, since an export may come
// from either. Zero thickness compares single samples on the curve, and 3 mm compares the maximum
// of 15 samples across it.
TEST_F(GpuExportFixture, GpuAndProcessorPanoramasAgree)
{
    for (const double thickness : {0.0, 3.0}) {
        const auto gpu = PanoramaExport::renderPanoramaGpu(*texture, curve, thickness, window);
        const auto cpu = PanoramaExport::resamplePanorama(*volume, curve, thickness, window);
        ASSERT_TRUE(gpu && cpu) << thickness;
        ASSERT_EQ(gpu->size(), cpu->size()) << thickness;
        // 24 mm of height at 0.2 mm per row.
        EXPECT_EQ(gpu->height(), 120);
        EXPECT_EQ(gpu->format(), QImage::Format_Grayscale8);
        // The rows within half a slice of the top and bottom reach past the last slice
        // centres, where the GPU blends with its zero border and the processor does not.
        int largest = 0;
        double sum = 0.0;
        // Half a slice is 0.25 mm, or 1.25 rows of 0.2 mm, so leaving out three rows at each end
        // covers the border with some margin.
        for (int y = 3; y < gpu->height() - 3; ++y)
            for (int x = 0; x < gpu->width(); ++x) {
                const int d = std::abs(qGray(gpu->pixel(x, y)) - qGray(cpu->pixel(x, y)));
                largest = std::max(largest, d);
                sum += d;
            }
        EXPECT_LE(largest, 2) << thickness;
        // The mean is taken over the compared rows only, hence the 6 taken off the height. It
        // catches a small shift of the whole picture that the limit of 2 grey levels per pixel
        // would let through.
        EXPECT_LE(sum / ((gpu->height() - 6) * gpu->width()), 0.5) << thickness;
    }
    // The slab reaches the blob's brighter core off the arch.
    EXPECT_NE(*PanoramaExport::renderPanoramaGpu(*texture, curve, 0.0, window),
              *PanoramaExport::renderPanoramaGpu(*texture, curve, 3.0, window));
}

TEST_F(GpuExportFixture, WithATextureTheExportIsTheGpuPictureAtOnce)
{
    // Every pool thread is held: a picture made on the processor could not arrive.
    std::atomic<bool> release = false;
    QThreadPool& pool = *QThreadPool::globalInstance();
    // One spinning task for each thread the pool may have. They refer to the local `release`, so
    // nothing may leave this test before it is set; that is why the checks up to that point are
    // EXPECT and not ASSERT.
    for (int i = 0; i < pool.maxThreadCount(); ++i)
        pool.start([&release] {
            while (!release)
                std::this_thread::yield();
        });
    std::optional<QImage> saved;
    EXPECT_TRUE(PanoramaExport::start(*model, window, [&](const QImage& image, const QString&) { saved = image; }));
    EXPECT_TRUE(model->panoramaExportRunning);
    EXPECT_FALSE(saved); // handed over from the event loop, as from the pool
    // The picture has to arrive here, while the pool is still blocked, to prove that no pool
    // thread was needed.
    processEvents();
    release = true;
    pool.waitForDone();
    ASSERT_TRUE(saved);
    // The export takes its slab thickness from the model, so the expected picture must use the
    // same value.
    EXPECT_EQ(*saved, *PanoramaExport::renderPanoramaGpu(*texture, curve, model->panoramaThicknessMM(), window));
    EXPECT_FALSE(model->panoramaExportRunning);
}

TEST_F(GpuExportFixture, AnImageTooWideForTheGpuIsMadeOnTheProcessor)
{
    // 8 m of arch at 0.2 mm: 40,000 columns, beyond any GPU's 2-D texture limit.
    const PanoramicCurve tooLong{{{5, 18}, {8000, 18}}};
    // The GPU path answers with no image instead of a cropped or scaled one, and that is what lets
    // panoramaImage turn to the processor.
    EXPECT_FALSE(PanoramaExport::renderPanoramaGpu(*texture, tooLong, 0.0, window));
    const auto image = PanoramaExport::panoramaImage(*volume, texture.get(), tooLong, 0.0, window);
    ASSERT_TRUE(image);
    // The arch runs from x = 5 to x = 8000, so 7995 mm / 0.2 mm gives 39,975 columns.
    EXPECT_EQ(image->size(), QSize(39975, 120));
    model->setCurve(tooLong);
    QSize saved;
    EXPECT_TRUE(PanoramaExport::start(*model, window, [&](const QImage& picture, const QString&) { saved = picture.size(); }));
    // Although the model has a texture, this picture is made on the processor, so the pool must
    // finish before the event loop can hand it over.
    QThreadPool::globalInstance()->waitForDone();
    processEvents();
    EXPECT_EQ(saved, image->size());
}

// Follows the fit through three series: one without a stored curve, one with a stored curve and
// one without a segmentation. `fits` runs on through all three, so each expected count includes
// the fits before it.
TEST_F(ExportFixture, TheArchIsFittedOnceAfterTheSegmentationAndNeverReplacesAStoredCurve)
{
    int fits = 0;
    const library::SegmentationResult* fitted = nullptr;
    const ArchFitter fitter = [&](const volume::Volume&, const library::SegmentationResult& segmentation,
                                  const TaskTicket&) {
        ++fits;
        fitted = &segmentation;
        return std::optional<PanoramicCurve>(PanoramicCurve{{{1, 1}, {2, 2}}});
    };
    // A fit runs on the pool and its result is applied from the event loop, so both must be
    // drained, in this order, before the model is checked.
    const auto settle = [this] {
        QThreadPool::globalInstance()->waitForDone();
        processEvents();
    };

    // The fit waits for the segmentation and is given it; a second start does nothing.
    std::function<void(std::shared_ptr<const library::SegmentationResult>)> ready;
    // Keeps the callback instead of calling it, as if the segmentation were still being made.
    const SegmentationWait held = [&ready](auto callback) { ready = std::move(callback); };
    EXPECT_TRUE(PanoramaArch::start(*model, held, fitter));
    EXPECT_FALSE(PanoramaArch::start(*model, held, fitter));
    settle();
    // The count is checked after settling, so a fit that started too early would have been seen.
    EXPECT_EQ(fits, 0);
    ASSERT_TRUE(ready);
    const auto segmentation = std::make_shared<const library::SegmentationResult>();
    ready(segmentation);
    settle();
    EXPECT_EQ(fits, 1);
    // The addresses are compared: the fitter must be given the very result that was handed to
    // `ready`.
    EXPECT_EQ(fitted, segmentation.get());
    EXPECT_EQ(model->curve(), (PanoramicCurve{{{1, 1}, {2, 2}}}));

    // A curve from the annotation file stays.
    bindSeries("S3");
    // Set after the switch to the new series, so the flag describes the curve that is now shown.
    model->panoramaCurveFromStore = true;
    const PanoramicCurve stored = model->curve();
    EXPECT_TRUE(PanoramaArch::start(*model, segmentationAtOnce(), fitter));
    settle();
    // The fitter still runs for this series; what the flag prevents is its result replacing the
    // curve.
    EXPECT_EQ(fits, 2);
    EXPECT_EQ(model->curve(), stored);

    // Without a segmentation nothing is fitted, and the workspace does not try again.
    bindSeries("S4");
    // Cleared so that the unchanged curve below can only come from the missing segmentation, not
    // from the protection of a stored curve.
    model->panoramaCurveFromStore = false;
    const PanoramicCurve before = model->curve();
    EXPECT_TRUE(PanoramaArch::start(*model, [](auto callback) { callback(nullptr); }, fitter));
    settle();
    EXPECT_EQ(fits, 2);
    EXPECT_EQ(model->curve(), before);
    // The try without a segmentation used up this series' one start, even though a segmentation
    // would be there now.
    EXPECT_FALSE(PanoramaArch::start(*model, segmentationAtOnce(), fitter));
}

TEST(PanoramaArchFit, TheArchRunsThroughTheSegmentedTeethOfBothSides)
{
    // Teeth 11-17 and 21-27 as 12 x 12 cell blocks along a U on the 256 x 256 grid.
    constexpr int slices = 4;
    volume::Volume volume;
    volume.cols = volume.rows = 256;
    volume.slices = slices;
    volume.voxelSpacing = {0.4, 0.4, 1.0};
    volume.hasReliablePixelSpacing = volume.hasReliableSliceGeometry = true;
    library::SegmentationResult segmentation;
    // One class byte per cell, 65,536 (256 x 256) for each slice, stored slice by slice and row by
    // row; `place` uses the same order for its index.
    segmentation.classes.assign(65536u * slices, 0);
    segmentation.field.maskWidth = segmentation.field.maskHeight = 256;
    const auto place = [&segmentation](int fdi) {
        // Maps the tooth numbers to places from left to right: 17 to 11 become 1 to 7, and 21 to
        // 27 become 8 to 14. The middle of the arch lies at 7.5, between 11 and 21.
        const int slot = fdi < 20 ? 18 - fdi : fdi - 13;
        const double x = 128 + (slot - 7.5) * 14;
        // A parabola with its tip at the front. Slot 7 gives x = 121 and y of about 40.7, slot 1
        // gives x = 37 and y = 160. The slots are 14 cells apart and the blocks 12 wide, so
        // neighbours never overlap, and all blocks stay inside the grid.
        const double y = 40 + std::pow((x - 128) / 91, 2) * 120;
        for (int z = 0; z < slices; ++z)
            for (int row = static_cast<int>(y) - 6; row < static_cast<int>(y) + 6; ++row)
                for (int col = static_cast<int>(x) - 6; col < static_cast<int>(x) + 6; ++col)
                    segmentation.classes[static_cast<std::size_t>(z) * 65536 + static_cast<std::size_t>(row) * 256 +
                                         static_cast<std::size_t>(col)] = static_cast<std::uint8_t>(fdi);
    };
    for (int fdi = 11; fdi <= 17; ++fdi)
        place(fdi);
    // Only 11 to 17 are placed so far. Seven teeth are not refused for their number but because
    // they all lie on one side.
    EXPECT_EQ(PanoramaArch::fitThroughTeeth(volume, segmentation, TaskTicket("S", 1)), std::nullopt)
        << "one side of the arch is not enough";
    for (int fdi = 21; fdi <= 27; ++fdi)
        place(fdi);
    const auto curve = PanoramaArch::fitThroughTeeth(volume, segmentation, TaskTicket("S", 1));
    ASSERT_TRUE(curve);
    ASSERT_GE(curve->controlPoints.size(), 4u);
    // The arch opens backwards on both sides of the incisors, which sit at the front.
    const auto& points = curve->controlPoints;
    // Smaller y is further forward, so the point with the least y is the front of the arch.
    const core::Vec2 front = *std::min_element(points.begin(), points.end(),
                                               [](core::Vec2 a, core::Vec2 b) { return a.y < b.y; });
    // Cells become millimetres at 0.4 mm each: the middle column, 128, lies at 51.2 mm.
    EXPECT_NEAR(front.x, 128 * 0.4, 4.0);
    EXPECT_GT(points.front().y, front.y + 10);
    EXPECT_GT(points.back().y, front.y + 10);
    // min and max are used because the curve may run from either side to the other.
    EXPECT_LT(std::min(points.front().x, points.back().x), front.x - 15);
    EXPECT_GT(std::max(points.front().x, points.back().x), front.x + 15);

    // The same input has just given a curve, so the empty result can only come from the cancelled
    // ticket.
    TaskTicket cancelled("S", 1);
    cancelled.cancel();
    EXPECT_EQ(PanoramaArch::fitThroughTeeth(volume, segmentation, cancelled), std::nullopt);
}

TEST(MprSheetExportTest, SheetSizesFollowTheRecordedPanes)
{
    const auto plain = MprSheetExport::layout({});
    // With no recorded panes each tile is 420 x 320 and the tiles are one point apart: 2 * 420 + 1
    // = 841 and 2 * 320 + 1 = 641.
    EXPECT_EQ(plain.size, QSizeF(841, 641));
    EXPECT_EQ(plain.tile(MprSheetExport::Tile::panorama), QRectF(421, 321, 420, 320));

    const auto mixed = MprSheetExport::layout(
        {{DentalPlane::axial, QSizeF(500, 300)}, {DentalPlane::coronal, QSizeF(300, 200)}});
    // Panes without a recorded size, here the sagittal and the panorama, take 500 x 300.
    EXPECT_EQ(mixed.tile(MprSheetExport::Tile::sagittal).size(), QSizeF(500, 300));
    EXPECT_EQ(mixed.tile(MprSheetExport::Tile::panorama).size(), QSizeF(500, 300));
    EXPECT_EQ(mixed.size, QSizeF(1001, 601));
    // The shorter second row is centred.
    EXPECT_EQ(mixed.tile(MprSheetExport::Tile::coronal).topLeft(), QPointF(100, 351));

    const auto image = MprSheetExport::render(plain, [](MprSheetExport::Tile, QSize size) {
        QImage tile(size, QImage::Format_RGB32);
        tile.fill(Qt::white);
        return std::optional<QImage>(tile);
    });
    ASSERT_TRUE(image);
    // The sheet is drawn at two pixels per point, so the one-point gap at x = 420 covers pixels
    // 840 and 841.
    EXPECT_EQ(image->size(), QSize(1682, 1282));
    EXPECT_EQ(image->pixel(840, 10), qRgb(0, 0, 0)); // the gap between the first two tiles
    EXPECT_EQ(image->pixel(10, 10), qRgb(255, 255, 255));
}

TEST(MprSheetExportTest, NamesCarryTheShortIdAndTheUtcDate)
{
    const QDateTime now(QDate(2026, 3, 9), QTime(23, 30, 5), QTimeZone::utc());
    // Only the first eight characters of the id are used, here with the dot at the end; a shorter
    // id is used whole.
    EXPECT_EQ(MprSheetExport::implantsName("1.2.840.113619", now), QStringLiteral("implants_1.2.840._2026-03-09"));
    EXPECT_EQ(MprSheetExport::implantsName("abc", now), QStringLiteral("implants_abc_2026-03-09"));
    const QString mpr = MprSheetExport::mprName("abc", now);
    EXPECT_TRUE(mpr.startsWith(QStringLiteral("MPR_abc_2026-03-09_"))) << mpr.toStdString();
    // The MPR name has a further part after the date, which must not bring colons into a file
    // name.
    EXPECT_FALSE(mpr.contains(QLatin1Char(':')));
}

TEST(MprSheetExportTest, BothActionsSaveTheSamePictureUnderTheirNamesOrFallBackToTheWindow)
{
    const QDateTime now(QDate(2026, 3, 9), QTime(10, 0, 0), QTimeZone::utc());
    const auto white = [](MprSheetExport::Tile, QSize size) {
        QImage tile(size, QImage::Format_RGB32);
        tile.fill(Qt::white);
        return std::optional<QImage>(tile);
    };
    QList<QImage> images;
    QStringList names;
    QStringList snapshots;
    const auto save = [&](const QImage& image, const QString& name) {
        images << image;
        names << name;
    };
    const auto snapshot = [&](const QString& name) { snapshots << name; };
    MprSheetExport::exportSheet(MprSheetExport::Purpose::implants, "series-0001", {}, now, white, save, snapshot);
    MprSheetExport::exportSheet(MprSheetExport::Purpose::mprWindows, "series-0001", {}, now, white, save, snapshot);
    // An ASSERT, because the checks below index into the lists.
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0], images[1]);
    EXPECT_EQ(names[0], QStringLiteral("implants_series-0_2026-03-09"));
    EXPECT_TRUE(names[1].startsWith(QStringLiteral("MPR_series-0_2026-03-09_")));
    // A renderer that gives no tile leaves no sheet to save. The name then goes to `snapshot`, and
    // `save` is not called, as the unchanged image count shows.
    MprSheetExport::exportSheet(MprSheetExport::Purpose::implants, "s", {}, now,
                                [](MprSheetExport::Tile, QSize) { return std::optional<QImage>(); }, save, snapshot);
    EXPECT_EQ(snapshots, QStringList{QStringLiteral("implants_s_2026-03-09")});
    EXPECT_EQ(images.size(), 2);
}

TEST(MprSheetExportTest, WritesPngOrJpegByTheExtension)
{
    const quor::test::TempDir dir;
    QImage image(8, 4, QImage::Format_Grayscale8);
    image.fill(128);
    const QString png = QString::fromStdString((dir / "sheet.png").string());
    // The upper-case extension checks that the format is chosen without regard to case.
    const QString jpeg = QString::fromStdString((dir / "sheet.JPG").string());
    // An empty string means success; a failure returns the message to show.
    EXPECT_EQ(ui::writeImage(image, png), QString());
    EXPECT_EQ(ui::writeImage(image, jpeg), QString());
    EXPECT_EQ(QImageReader(png).format(), "png");
    EXPECT_EQ(QImageReader(jpeg).format(), "jpeg");
    // Files cannot be created under /proc, so this write fails whatever rights the test runs with.
    EXPECT_TRUE(ui::writeImage(image, QStringLiteral("/proc/none/x.png"))
                    .startsWith(QStringLiteral("Не удалось сохранить файл: ")));
}

} // namespace
} // namespace quor::workspace::test
