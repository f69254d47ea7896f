// SPDX-License-Identifier: LicenseRef-Quor
#include "CephViewFixtures.h"
#include "CephViewHarness.h"
#include "cephview/OrtoCephLibraryView.h"

#include "planning/RefusedSaveRetry.h"
#include "support/FullDisk.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <QtCore/QElapsedTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>
#include <new>
#include <stdexcept>

namespace quor::cephview {
namespace {

using test::CephViewHarness;
using test::waitFor;
using volume::Volume;
using L = ceph::CephLandmark;

// The window is turned into a grey range by shifting its centre with brightness and dividing its
// width by contrast, with a lower limit on contrast.
TEST(CephViewRenderTest, RangeFollowsBrightnessAndContrast)
{
    const volume::SliceRenderer::Window window{400.0, 1000.0};
    struct Case {
        double brightness, contrast, low, high;
    };
    // At {400, 1000} the neutral case gives 400 ± 500, or -100 to 900. Brightness 1 moves the
    // range down by one full width, so the picture gets lighter. Contrast 2 halves the width to
    // 500, giving 150 to 650. Contrast 0.05 gives the same range as 0.1, because the divisor stops
    // at 0.1: 1000 / 0.1 = 10000, or 400 ± 5000.
    for (const Case& c : {Case{0, 1, -100, 900}, Case{1, 1, -1100, -100}, Case{-1, 1, 900, 1900},
                          Case{0, 2, 150, 650}, Case{0, 0.05, -4600, 5400}, Case{0, 0.1, -4600, 5400}}) {
        const CephRenderRange range = cephRenderRange(window, c.brightness, c.contrast);
        EXPECT_DOUBLE_EQ(range.low, c.low) << c.brightness << " " << c.contrast;
        EXPECT_DOUBLE_EQ(range.high, c.high) << c.brightness << " " << c.contrast;
    }
}

TEST(CephViewRenderTest, GreyBytesGammaAndMirror)
{
    // Two rows of three: 0, 50, 100 and then 25, 75, 100. The rows differ, so a mix-up of rows
    // shows as well as a mix-up of columns.
    const std::vector<std::int32_t> values{0, 50, 100, 25, 75, 100};
    const QImage plain = renderCephImage(values, 3, 2, {0, 100}, 1.0, false);
    ASSERT_EQ(plain.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(plain.bytesPerLine(), 3); // one byte per pixel, rows not padded
    // Grey levels are cut, not rounded: 50 of 100 is 127.5 and becomes 127, and 25 of 100 is 63.75
    // and becomes 63.
    EXPECT_EQ(plain.constScanLine(0)[1], 127);
    EXPECT_EQ(plain.constScanLine(1)[0], 63);
    // Mirroring reverses the pixels within a row: 0, 50, 100 comes out with 255 first and 0 last.
    const QImage mirrored = renderCephImage(values, 3, 2, {0, 100}, 1.0, true);
    EXPECT_EQ(mirrored.constScanLine(0)[0], 255);
    EXPECT_EQ(mirrored.constScanLine(0)[2], 0);
    const QImage curved = renderCephImage(values, 3, 2, {0, 100}, 0.5, false);
    EXPECT_EQ(curved.constScanLine(0)[1], 180); // 255 * sqrt(0.5)
    // A size that does not agree with the data gives a null image instead of a read past the end:
    // width 0 has no pixels, and 4 x 2 needs eight values where six are given.
    EXPECT_TRUE(renderCephImage(values, 0, 2, {0, 100}, 1.0, false).isNull());
    EXPECT_TRUE(renderCephImage(values, 4, 2, {0, 100}, 1.0, false).isNull());
}

TEST(CephViewRenderTest, TableRenderMatchesTheFormulaPerValue)
{
    // Values around and beyond the range, fractional ends, gammas below and above 1,
    // and a range too wide for the table (the per-value path).
    std::vector<std::int32_t> values;
    // Steps of 7 over 9000 give 1286 values. With the two extremes added below, the picture is one
    // row of 1288 pixels.
    for (std::int32_t v = -3000; v <= 6000; v += 7)
        values.push_back(v);
    // The extremes of the type catch a lookup or a subtraction done in 32 bits, where taking the
    // range's low end from them would overflow.
    values.push_back(std::numeric_limits<std::int32_t>::min());
    values.push_back(std::numeric_limits<std::int32_t>::max());
    const int width = static_cast<int>(values.size());
    struct Case {
        CephRenderRange range;
        double gamma;
    };
    // The third range is only half a unit wide, so the lower limit of 1 on the span applies to it.
    // The last one spans twenty million values and takes the path without a table.
    for (const Case& c : {Case{{-1100.5, 2400.25}, 0.65}, Case{{0, 255}, 1.0}, Case{{100, 100.5}, 2.0},
                          Case{{-1e7, 1e7}, 0.65}}) {
        const QImage image = renderCephImage(values, width, 1, c.range, c.gamma, false);
        std::vector<std::uint8_t> expected(values.size());
        // The expected bytes come from the row formula itself, given the inverse of the span. The
        // limit of 1 must match the one the renderer uses, or the half-unit range would differ
        // between the two.
        volume::CephStyle::grayRow(0, width, values, expected, c.range.low,
                                   1.0 / std::max(c.range.high - c.range.low, 1.0), c.gamma);
        ASSERT_EQ(image.width(), width);
        // ASSERT stops at the first wrong pixel, so a fault in the table gives one message with
        // its value and range, not over a thousand.
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(image.constScanLine(0)[x], expected[static_cast<std::size_t>(x)])
                << "value " << values[static_cast<std::size_t>(x)] << " range " << c.range.low;
        // In the mirrored row the first pixel shows the last value, which is the largest 32-bit
        // integer.
        const QImage mirrored = renderCephImage(values, width, 1, c.range, c.gamma, true);
        EXPECT_EQ(mirrored.constScanLine(0)[0], expected.back());
    }
}

TEST(CephViewRenderTest, TypedLengths)
{
    // A comma or a point may separate the decimals, and blanks or a line break around the number
    // are dropped, as text pasted from elsewhere often carries them.
    for (const char* good : {"12,5", " 12.5 ", "12.5\n", "0.01"})
        EXPECT_TRUE(parseCephLength(QString::fromUtf8(good)).has_value()) << good;
    EXPECT_DOUBLE_EQ(*parseCephLength(QStringLiteral("12,5")), 12.5);
    // The whole text has to be one finite number above zero. "inf" and "nan" are in the list
    // because common number parsers accept them, and either would ruin a scale computed from the
    // length. A unit after the number is refused too, not cut off.
    for (const char* bad : {"12,5,0", "0", "-3", "", "  ", "abc", "inf", "nan", "12 мм"})
        EXPECT_FALSE(parseCephLength(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(CephViewStateTest, SettingsFallBackToTheirDefaults)
{
    CephViewHarness h;
    // Neither word is a known value, so the screen must fall back to sequential placement and the
    // Steiner analysis instead of failing.
    h.settings[QStringLiteral("ortoCephMethod")] = QStringLiteral("xyz");
    h.settings[QStringLiteral("ortoCephPlacementMode")] = QStringLiteral("random");
    CephView& view = h.make();
    EXPECT_EQ(view.state().placementMode, ceph::OrtoCephPlacementMode::sequential);
    view.createFromCBCT();
    EXPECT_EQ(view.state().analysis, ceph::OrtoCephSelection(ceph::OrtoCephMethod::steiner));

    // A second harness with valid words proves that the settings are really read; the first half
    // alone would also pass if they were ignored.
    CephViewHarness kim;
    kim.settings[QStringLiteral("ortoCephMethod")] = QStringLiteral("kim");
    kim.settings[QStringLiteral("ortoCephPlacementMode")] = QStringLiteral("pickEach");
    CephView& other = kim.make();
    EXPECT_EQ(other.state().placementMode, ceph::OrtoCephPlacementMode::pickEach);
    other.createFromCBCT();
    EXPECT_EQ(other.state().analysis, ceph::OrtoCephSelection(ceph::OrtoCephMethod::kim));
}

TEST(CephViewStateTest, FirstShowOffersTheSources)
{
    CephViewHarness study;
    CephView& view = study.shown();
    EXPECT_EQ(view.state().status, QStringLiteral("Выберите источник изображения"));
    EXPECT_TRUE(view.state().showSourceChooser);
    EXPECT_FALSE(view.state().building);

    // Passing false makes a harness with no study open. Such a screen works under a fixed study
    // key of its own.
    CephViewHarness empty(false);
    CephView& standalone = empty.shown();
    EXPECT_EQ(standalone.studyKey(), "standalone-cephalostat");
    EXPECT_EQ(standalone.state().status, QStringLiteral("Выберите ТРГ из библиотеки или откройте файл"));
    EXPECT_TRUE(standalone.state().showSourceChooser);
    EXPECT_FALSE(standalone.state().showLibrary);
    // Closing the chooser closes the study-less screen.
    standalone.cancelSourceChooser();
    // With no study behind it there is nothing to return to, so cancelling the chooser asks the
    // owner to close the screen, exactly once.
    EXPECT_EQ(empty.closed, 1);

    // Without a study but with a picture in the library, the first show opens the library in place
    // of the source chooser.
    CephViewHarness filled(false);
    filled.library.ids.push_back("orto-trg-A");
    CephView& withLibrary = filled.shown();
    EXPECT_TRUE(withLibrary.state().showLibrary);
    EXPECT_FALSE(withLibrary.state().showSourceChooser);

    // A library that cannot be read must not leave a blank screen: the error is reported and the
    // chooser stays open, so that another source can be picked.
    CephViewHarness broken;
    broken.library.failReload = true;
    CephView& failed = broken.shown();
    EXPECT_TRUE(failed.state().sourceError.has_value());
    EXPECT_TRUE(failed.state().showSourceChooser);
}

TEST(CephViewStateTest, CreateFromCBCTWritesTheRecordAndProjects)
{
    CephViewHarness h;
    CephView& view = h.shown();
    view.createFromCBCT();
    // The record is checked before waiting for the image: the choice of source has to be on disk
    // as soon as createFromCBCT() returns, whether or not the projection succeeds later.
    EXPECT_EQ(quor::test::TempDir::read(*h.sources.cephSourceFolder("1.2.3.series") / "source.json"),
              R"({"kind":"cbct","sourceID":"cbct"})");
    ASSERT_TRUE(h.waitForFinalImage());
    // The volume is asked for once. The count is checked again after the second creation, where it
    // must still be 1.
    EXPECT_EQ(h.volumeRequests, 1);
    const CephViewState& s = view.state();
    EXPECT_FALSE(s.showSourceChooser);
    EXPECT_TRUE(s.status.isEmpty());
    EXPECT_EQ(s.image.size(), QSize(s.slice->width, s.slice->height));
    // 128 mm at the 2 mm voxel spacing: 64 pixels of 2 mm on both axes.
    EXPECT_EQ(std::max(s.slice->width, s.slice->height), 64);
    EXPECT_EQ(s.slice->pixelSize[0], 2.0);
    EXPECT_EQ(s.slice->pixelSize[1], 2.0);
    // The caption names the side the picture is seen from, so it has to change together with the
    // flip, or left and right would be read wrongly.
    EXPECT_EQ(view.imageCaption(), QStringLiteral("Вид слева"));
    view.toggleFlip();
    EXPECT_EQ(view.imageCaption(), QStringLiteral("Вид справа"));

    // With the volume present, the next creation projects at once.
    view.createFromCBCT();
    EXPECT_TRUE(view.state().building);
    EXPECT_EQ(h.volumeRequests, 1);
    EXPECT_TRUE(h.waitForFinalImage());

    CephViewHarness standalone(false);
    CephView& none = standalone.shown();
    // A CBCT projection needs a study, so here the request ends in a message to the user and not
    // in a wait for a volume.
    none.createFromCBCT();
    EXPECT_EQ(none.state().sourceError, QStringLiteral("Сначала откройте исследование КЛКТ."));
}

TEST(CephViewStateTest, StaleProjectionsAreDropped)
{
    CephViewHarness h;
    CephView& view = h.shown();
    view.selectStyle(1); // no volume yet: the setting changes, nothing projects
    EXPECT_EQ(view.state().styleIndex, 1);
    EXPECT_FALSE(view.state().building);
    // A generation token of 0 means that no projection was started. Picking a style without a
    // volume must not start one that could never finish.
    EXPECT_EQ(view.state().genToken, 0);

    view.createFromCBCT();
    ASSERT_TRUE(h.waitForFinalImage());
    // Two picks in a row start two projections, and the first may finish at any time, even after
    // the second. Only the result for the last pick may reach the screen.
    view.selectStyle(3);
    view.selectStyle(1);
    ASSERT_TRUE(h.waitForFinalImage());
    // The image for the last pick is ready, but the outdated job may still be running. The pool is
    // drained and the events are handled so that a late result would arrive now, before the checks
    // below, and not go unnoticed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Centre 700, width 2500 and gamma 0.85 belong to style 1. Values of style 3 here would mean
    // that the outdated pick had won.
    EXPECT_EQ(view.state().window.center, 700.0);
    EXPECT_EQ(view.state().window.width, 2500.0);
    EXPECT_DOUBLE_EQ(view.state().gamma, 0.85);
    EXPECT_FALSE(view.state().sliceIsDraft);

    // The full-volume X-ray picture takes the wide percentiles; the brightness stays.
    view.setBrightness(0.3);
    view.selectSlab(0);
    view.selectStyle(0);
    ASSERT_TRUE(h.waitForFinalImage());
    // The expected window is computed from the very slice on the screen, with the wide flag set,
    // so the test needs no fixed numbers for the synthetic volume.
    const volume::SliceRenderer::Window wide = volume::Slice2D::autoWindow(view.state().slice->data, true);
    EXPECT_DOUBLE_EQ(view.state().window.center, wide.center);
    EXPECT_DOUBLE_EQ(view.state().brightness, 0.3);
}

TEST(CephViewStateTest, MarkupFitsOnlyItsOwnGeometry)
{
    CephViewHarness h;
    CephView& view = h.shown();
    view.createFromCBCT();
    ASSERT_TRUE(h.waitForFinalImage());
    EXPECT_TRUE(view.markupFitsImage()); // nothing placed yet
    // The first point ties the markup to the geometry in force now: lateral axis and yaw 0.
    view.placeLandmark(L::S, {0.4, 0.4});
    struct Case {
        double yaw;
        bool fits;
    };
    // The yaw may differ from the points' own by less than 0.01 in either direction: 0.004 and
    // -0.009 still fit, while 0.01 itself does not.
    for (const Case& c : {Case{0.004, true}, Case{-0.009, true}, Case{0.01, false}, Case{-2.0, false}}) {
        view.setYaw(c.yaw, false);
        EXPECT_EQ(view.markupFitsImage(), c.fits) << c.yaw;
    }
    // Fit is judged against the current geometry each time and is not remembered: going back to
    // yaw 0, or to the lateral axis, makes the same points valid again.
    view.setYaw(0.0, false);
    EXPECT_TRUE(view.markupFitsImage());
    view.setAxis(Volume::CephAxis::frontal);
    EXPECT_FALSE(view.markupFitsImage());
    view.setAxis(Volume::CephAxis::lateral);
    EXPECT_TRUE(view.markupFitsImage());
}

TEST(CephViewMarkupTest, SlabIsRestoredFromThePoints)
{
    CephViewHarness h;
    {
        CephView& view = h.shown();
        view.createFromCBCT();
        // Slab and yaw are both moved off their starting values before the point is placed. The
        // reopened screen must bring back the slab of 40 mm but start at yaw 0.
        view.selectSlab(40);
        view.setYaw(3, true);
        view.placeLandmark(L::N, {0.6, 0.3});
        EXPECT_NE(h.markupFile().find(R"("slabMM":40)"), std::string::npos);
    }
    CephView& reopened = h.shown();
    // Nothing picks a source here. The record saved by the first screen is enough for the new one
    // to project by itself.
    ASSERT_TRUE(h.waitForFinalImage());
    EXPECT_EQ(reopened.state().slabMM, 40.0);
    EXPECT_EQ(reopened.state().yaw, 0.0);
    EXPECT_EQ(reopened.state().landmarks.at(L::N).x, 0.6);

    // A markup without points restores the 100 mm slab whatever its context says.
    reopened.selectSlab(20);
    // With the points gone the slab has nothing to match, so the next creation goes back to 100 mm
    // and not to the 20 mm chosen just before.
    reopened.clearAnalysisPoints();
    ASSERT_TRUE(h.waitForFinalImage());
    reopened.createFromCBCT();
    EXPECT_EQ(reopened.state().slabMM, 100.0);
}

// A full disk refuses a point: the screen keeps it and says so. With room made, the
// screen's close (its tab, the program) writes it, as the quit question does for a screen
// still open; a new screen over the same files shows it. Once the run's changes are put
// back at quit, a screen closing after that writes nothing.
TEST(CephViewMarkupTest, APointTheDiskRefusedIsWrittenAtTheCloseOrAtTheQuitQuestion)
{
    // The notice is compared word for word, so a change to its text in the screen has to be made
    // here as well.
    const std::string notSaved = "Точки CephView не сохранены. Проверьте свободное место и доступ к диску.";
    // The two passes share all steps but one: in the second the refused save is retried while the
    // screen is still open, and in the first only the closing of the screen can write it.
    for (const bool atQuit : {false, true}) {
        SCOPED_TRACE(atQuit ? "at the quit question" : "at the close");
        CephViewHarness h;
        CephView& view = h.shown();
        view.createFromCBCT();
        ASSERT_TRUE(h.waitForFinalImage());
        view.placeLandmark(L::S, {0.4, 0.4});
        // The file with one point is kept as text for two uses: its length sets the disk limit,
        // and its content shows that a refused write changed nothing.
        const std::string before = h.markupFile();
        ASSERT_FALSE(before.empty());
        {
            // Room for the backup copy of the file, not for the longer file that follows.
            quor::test::FullDisk full(before.size() + 1);
            // If the limit could not be set, the saves below would succeed and the test would no
            // longer be about refusal, so it stops here.
            ASSERT_TRUE(full.isSet());
            view.placeLandmark(L::N, {0.6, 0.3});
            // A measured length goes through an edit with an explicit save, a different path from
            // placeLandmark(), and it too must survive the refusal.
            view.beginEdit();
            view.addLength({{0.1, 0.1}, {0.4, 0.5}});
            view.saveMarkup();
            view.commitEdit(QStringLiteral("Измерить длину"));
        }
        // This is a copy, not a reference: the view that owns the state is destroyed below, and
        // the points are compared again with the screen that replaces it.
        const ceph::CephPoints held = view.state().landmarks;
        EXPECT_EQ(held.size(), 2u) << "the refused point stays on the screen";
        EXPECT_EQ(view.state().lengths.size(), 1u);
        ASSERT_EQ(h.markupFile(), before) << "the refused write left the file as it was";
        // Several saves are refused in the block, so the notice may be waiting more than once;
        // what matters is that the user is told at all.
        EXPECT_GE(std::ranges::count(h.notices.waiting(), notSaved), 1);

        if (atQuit) {
            planning::RefusedSaveRetry::writeAgainOnOpenScreens(); // what quitting does before it asks
            // The text "lengths" is missing from the file saved earlier, so finding it shows that
            // the retry wrote the newest markup before the screen closed.
            EXPECT_NE(h.markupFile().find("lengths"), std::string::npos) << "written while the screen is open";
        }
        h.view.reset(); // the close itself writes what the screen held
        CephView& reopened = h.shown();
        ASSERT_TRUE(h.waitForFinalImage());
        EXPECT_EQ(reopened.state().landmarks, held);
        EXPECT_EQ(reopened.state().lengths.size(), 1u);

        // Refused again, then the run's changes put back at quit: the closing screen keeps away.
        const std::string written = h.markupFile();
        {
            // The limit is taken from the file as it is now, since it has grown by a point and a
            // length since the first refusal.
            quor::test::FullDisk full(written.size() + 1);
            reopened.placeLandmark(L::Po, {0.2, 0.5});
        }
        ASSERT_EQ(h.markupFile(), written);
        // Dropping the retry has to come before the reset. In the other order the closing screen
        // would write the point, putting back a change that quitting had just undone.
        planning::RefusedSaveRetry::dropOnOpenScreens();
        h.view.reset();
        // The third point is lost on purpose: the file must match, byte for byte, what it was
        // before that point.
        EXPECT_EQ(h.markupFile(), written);
    }
}

TEST(CephViewMarkupTest, ClearingLengthsIsOneUndoStepThatRewritesTheFile)
{
    CephViewHarness h;
    CephView& view = h.shown();
    view.createFromCBCT();
    ASSERT_TRUE(h.waitForFinalImage());
    // One undo step is made by this order of calls: beginEdit() before the change, commitEdit()
    // after it with the name for the undo list. The file is written by saveMarkup() in between.
    view.beginEdit();
    view.addLength({{0.1, 0.1}, {0.4, 0.5}});
    view.saveMarkup();
    view.commitEdit(QStringLiteral("Измерить длину"));
    ASSERT_EQ(h.undo.count(), 1);
    EXPECT_NE(h.markupFile().find("lengths"), std::string::npos);

    // No edit is opened here by hand. clearLengths() makes its own undo step and writes the file
    // itself.
    view.clearLengths();
    ASSERT_EQ(h.undo.count(), 2);
    EXPECT_EQ(h.undo.undoText(), QStringLiteral("Убрать все отрезки"));
    EXPECT_TRUE(view.state().lengths.empty());
    // With no lengths left the key is absent from the file altogether, not stored as an empty
    // list. The searches here and below rely on that.
    EXPECT_EQ(h.markupFile().find("lengths"), std::string::npos);

    // Undo and redo have to rewrite the file as well as the screen, or reopening after an undo
    // would bring back the state that was undone.
    h.undo.undo();
    EXPECT_EQ(view.state().lengths.size(), 1U);
    EXPECT_NE(h.markupFile().find("lengths"), std::string::npos);
    h.undo.redo();
    EXPECT_TRUE(view.state().lengths.empty());
    EXPECT_EQ(h.markupFile().find("lengths"), std::string::npos);

    // A drag that ends where it began is no step; leaving removes the steps.
    view.beginEdit();
    view.commitEdit(QStringLiteral("Изменить отрезок"));
    EXPECT_EQ(h.undo.count(), 2);
    // The undo stack belongs to the harness and outlives the screen's visit, so the screen has to
    // take its steps away; a step left behind would act on a picture that is no longer shown.
    view.disappear();
    EXPECT_EQ(h.undo.count(), 0);
}

TEST(CephViewMarkupTest, UndoOfAnotherImageDoesNothing)
{
    CephViewHarness h;
    CephView& view = h.shown();
    view.createFromCBCT();
    view.placeLandmark(L::S, {0.5, 0.5});
    // A snapshot made by default holds no points, so applying it would remove S. That makes it
    // easy to see whether a restore took place.
    const CephViewSnapshot empty;
    // A snapshot carries the key of the markup it was taken from. Under a foreign key it is
    // ignored, so that undoing a step of one picture cannot overwrite the points of another.
    view.restoreSnapshot(empty, "another-key");
    EXPECT_TRUE(view.state().landmarks.contains(L::S));
    view.restoreSnapshot(empty, view.markupKey());
    EXPECT_FALSE(view.state().landmarks.contains(L::S));
}

TEST(CephViewSourceTest, FilesAndPDFPages)
{
    CephViewHarness h;
    CephView& view = h.shown();
    QImage picture(300, 200, QImage::Format_Grayscale8);
    picture.fill(90);
    const auto png = h.dir / "ceph.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));

    // The harness answers the file dialog with this path, so openCephFile() runs as if the user
    // had picked the file.
    h.chosenFile = png;
    view.openCephFile();
    // The status is set before the call returns, while the import itself goes on in the
    // background.
    EXPECT_EQ(view.state().status, QStringLiteral("Открытие ТРГ…"));
    ASSERT_TRUE(h.waitForFinalImage());
    ASSERT_EQ(h.library.ids.size(), 1U);
    EXPECT_EQ(view.state().libraryID, h.library.ids.front());
    // Opening an entry claims it for this screen. The claim is what keeps a second window from
    // editing the same picture.
    EXPECT_EQ(h.library.claims.at(h.library.ids.front()), view.editorOwner());
    EXPECT_TRUE(view.isImportedImage());
    EXPECT_EQ(view.state().status, QStringLiteral("Укажите масштаб снимка"));
    // An imported picture starts with its window at the middle of the 8-bit range: (0 + 255) / 2 =
    // 127.5.
    EXPECT_EQ(view.state().window.center, 127.5);
    EXPECT_EQ(view.imageCaption(), QStringLiteral("ТРГ"));
    EXPECT_EQ(view.currentProjectionContext(), (ceph::CephProjectionContext{"imported-lateral", 0, 0, 0}));
    EXPECT_TRUE(view.projectionNotes().empty());
    // The key joins the library entry with the source ID, so points are filed under this one
    // picture and not under the study.
    EXPECT_EQ(view.markupKey(), h.library.ids.front() + "__trg__" + view.state().sourceRecord->sourceID);

    h.chosenFile = h.dir.write("one.pdf", test::pdf(1, "0 0 200 200"));
    view.openCephFile();
    // A PDF with a single page leaves no choice to make, so it is imported at once without the
    // page picker.
    EXPECT_FALSE(view.state().pendingPDF.has_value());
    // The library count is part of the condition because the previous picture was already final;
    // it tells the new import from the old one.
    ASSERT_TRUE(waitFor([&] { return h.library.ids.size() == 2 && view.finalImageReady(); }));

    const auto three = h.dir.write("three.pdf", test::pdf(3, "0 0 200 200"));
    h.chosenFile = three;
    view.openCephFile();
    // With several pages the file is only held as pending, together with its page count. It goes
    // into the library after openPDFPage().
    EXPECT_EQ(view.state().pendingPDF, three);
    EXPECT_EQ(view.state().pendingPDFPageCount, 3);
    view.openPDFPage(2);
    ASSERT_TRUE(waitFor([&] { return h.library.ids.size() == 3 && view.finalImageReady(); }));

    // The locked file is made by the external qpdf program. Where that is absent or fails, the
    // exit code is not 0 and this part is skipped, while the rest of the test still counts.
    if (std::system(("qpdf --encrypt user owner 256 -- " + three.string() + " " + (h.dir / "locked.pdf").string() +
                     " 2>/dev/null")
                        .c_str()) == 0) {
        const std::string before = *view.state().libraryID;
        h.chosenFile = h.dir / "locked.pdf";
        view.openCephFile();
        EXPECT_EQ(view.state().sourceError,
                  QStringLiteral("PDF защищён паролем. Сохраните копию без пароля и откройте её."));
        // A file that cannot be opened must leave the current picture in place, so a wrong pick
        // costs the user nothing.
        EXPECT_EQ(view.state().libraryID, before);
    }

    // Deleting the open picture from the library closes it here.
    h.library.remove(*view.state().libraryID);
    EXPECT_FALSE(view.state().sourceRecord.has_value());
    EXPECT_TRUE(view.state().image.isNull());
    EXPECT_EQ(view.state().status, QStringLiteral("Выберите ТРГ из библиотеки или откройте файл"));
}

/// A cephalostat's 12-bit film saved as 16-bit grey PNG or TIFF: opened and reopened from
/// the library in a new screen, it spans the whole grey range, not the few darkest shades.
TEST(CephViewSourceTest, ATwelveBitFilmInSixteenBitsIsShownOverTheWholeGreyRange)
{
    QImage film(300, 200, QImage::Format_Grayscale16);
    for (int y = 0; y < film.height(); ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(film.scanLine(y));
        // The ramp runs from 1000 at the left edge to 3000 at x = 299, all within the 12-bit limit
        // of 4095. Read as plain 16-bit grey it would use about 3% of the range and look almost
        // black.
        for (int x = 0; x < film.width(); ++x)
            row[x] = static_cast<std::uint16_t>(1000 + x * 2000 / (film.width() - 1)); // 1000 ... 3000
    }
    // A fatal assertion inside a lambda leaves only the lambda, so a failure is recorded while the
    // rest of the loop body still runs.
    const auto expectRamp = [](const CephView& view) {
        ASSERT_TRUE(view.state().slice);
        const volume::Slice2D& slice = *view.state().slice;
        ASSERT_EQ(slice.width, 300);
        const auto at = [&](int x) { return slice.data[static_cast<std::size_t>(100 * slice.width + x)]; };
        EXPECT_EQ(at(0), 0);
        EXPECT_EQ(at(299), 255);
        // Column 150 holds 1000 + 300000 / 299 = 2003, and (2003 - 1000) / 2000 * 255 is about
        // 128. The tolerance of 1 leaves room for rounding.
        EXPECT_NEAR(at(150), 128, 1);
        // Every step of the film's ramp, not a few bands of its top eight bits.
        for (int x = 1; x < 300; ++x)
            ASSERT_LE(std::abs(int(at(x)) - int(at(x - 1))), 2) << "at " << x;
    };
    // A writer that stores white as zero: the same film at its full depth, not a few pale shades.
    const auto writeWhiteIsZero = [&film](const std::filesystem::path& file) {
        TIFF* tiff = TIFFOpen(file.c_str(), "w");
        if (!tiff)
            return false;
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, film.width());
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, film.height());
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        // The tag tells readers that zero is white. The samples are inverted to match, so 1000 is
        // stored as 3095 and 3000 as 1095, and the picture must come out the same as the plain
        // film.
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
        std::vector<std::uint16_t> row(static_cast<std::size_t>(film.width()));
        for (int y = 0; y < film.height(); ++y) {
            const auto* samples = reinterpret_cast<const std::uint16_t*>(film.constScanLine(y));
            for (int x = 0; x < film.width(); ++x)
                row[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(4095 - samples[x]);
            TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
        }
        TIFFClose(tiff);
        return true;
    };
    // The same film from programs that save grey as 16-bit RGB, or as grey with alpha.
    const auto writeGreyAlpha = [&film](const std::filesystem::path& file) {
        TIFF* tiff = TIFFOpen(file.c_str(), "w");
        if (!tiff)
            return false;
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, film.width());
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, film.height());
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 2);
        const std::uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
        // The second sample has to be declared as alpha that is not multiplied into the grey; the
        // tag takes a count and an array, even for one extra sample.
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, alpha);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        // The predictor tag is known to libtiff only once a compression that supports it is set,
        // so this line must follow the one above.
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        std::vector<std::uint16_t> row(static_cast<std::size_t>(film.width()) * 2);
        for (int y = 0; y < film.height(); ++y) {
            const auto* samples = reinterpret_cast<const std::uint16_t*>(film.constScanLine(y));
            for (int x = 0; x < film.width(); ++x) {
                row[static_cast<std::size_t>(2 * x)] = samples[x];
                // Alpha is written again for each row and not filled in once: libtiff's horizontal
                // predictor may replace the samples in the caller's buffer with differences, which
                // would spoil the values for the next row.
                row[static_cast<std::size_t>(2 * x + 1)] = 65535;
            }
            TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
        }
        TIFFClose(tiff);
        return true;
    };
    for (const std::string_view format : {"png", "tiff", "white-is-zero", "rgb16", "grey-alpha"}) {
        SCOPED_TRACE(format);
        CephViewHarness h;
        // Each pass has a harness with its own folder and library. The name ends in .png for the
        // two formats written as PNG and in .tif for the three written as TIFF.
        const auto file = h.dir / ("lateral-" + std::string(format) + (format == "png" || format == "rgb16" ? ".png" : ".tif"));
        bool written = false;
        if (format == "white-is-zero")
            written = writeWhiteIsZero(file);
        else if (format == "grey-alpha")
            written = writeGreyAlpha(file);
        else if (format == "rgb16")
            written = film.convertToFormat(QImage::Format_RGBX64).save(QString::fromStdString(file.string()), "PNG");
        else
            written = film.save(QString::fromStdString(file.string()), format == "png" ? "PNG" : "TIFF");
        ASSERT_TRUE(written);
        CephView& view = h.shown();
        h.chosenFile = file;
        view.openCephFile();
        ASSERT_TRUE(h.waitForFinalImage());
        expectRamp(view);
        // The record and the entry ID are copied here because the view they come from is destroyed
        // before they are used again.
        const auto record = view.state().sourceRecord;
        ASSERT_TRUE(record);
        ASSERT_TRUE(view.state().libraryID);
        const std::string entry = *view.state().libraryID;

        // Its row in the ceph library shows it the same way.
        const auto thumbnail = OrtoCephLibraryThumbnail::thumbnailPNGData(h.dir / "ceph-sources", entry);
        ASSERT_TRUE(thumbnail);
        const QImage row = QImage::fromData(*thumbnail).convertToFormat(QImage::Format_Grayscale8);
        ASSERT_FALSE(row.isNull());
        // The samples are taken one pixel in from each edge at half height. The limits of 10 and
        // 245 are loose because a small thumbnail blends neighbouring columns of the ramp.
        EXPECT_LT(qGray(row.pixel(1, row.height() / 2)), 10);
        EXPECT_GT(qGray(row.pixel(row.width() - 2, row.height() / 2)), 245);

        // From the ceph library in a new screen: the picture as stored.
        h.view.reset();
        CephView& reopened = h.shown();
        reopened.openLibraryEntry(entry);
        ASSERT_TRUE(h.waitForFinalImage());
        ASSERT_TRUE(reopened.state().sourceRecord);
        EXPECT_EQ(reopened.state().sourceRecord->sourceID, record->sourceID);
        expectRamp(reopened);
    }
}

/// Unblocks whatever still waits to read a named pipe when the test is over, so a
/// reader that opens the pipe the blocking way fails the test instead of hanging it.
class PipeRelease {
public:
    explicit PipeRelease(std::filesystem::path pipe)
        : m_pipe(std::move(pipe)), m_thread([this](std::stop_token stop) {
              // The thread waits up to 200 x 50 ms = 10 seconds, or until it is asked to stop, and
              // then releases the pipe once.
              for (int i = 0; i < 200 && !stop.stop_requested(); ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              release();
          })
    {
    }
    ~PipeRelease()
    {
        // Asking for a stop cuts the wait to at most one 50 ms sleep. The join lets release()
        // finish while the path still exists.
        m_thread.request_stop();
        m_thread.join();
    }
    // The thread holds a pointer to this object, so a copy would leave it working on the wrong
    // one.
    PipeRelease(const PipeRelease&) = delete;
    PipeRelease& operator=(const PipeRelease&) = delete;

private:
    void release() const
    {
        // Opening the writing end succeeds only while a reader waits; closing it ends that read.
        const int fd = ::open(m_pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    std::filesystem::path m_pipe;
    // Declared after the path on purpose: members are built in this order, so the path is ready
    // before the thread starts to run.
    std::jthread m_thread;
};

/// Files that are no pictures at all: refused with their own sentence, at once, and
/// without reading them.
TEST(CephViewSourceTest, PipesFoldersAndHugeFilesAreRefusedBeforeTheyAreRead)
{
    CephViewHarness h;
    CephView& view = h.shown();
    const auto pipe = h.dir / "ceph.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto pdfPipe = h.dir / "ceph.pdf";
    ASSERT_EQ(::mkfifo(pdfPipe.c_str(), 0600), 0);
    // These are declared after the harness and so are destroyed before it. A reader still stuck on
    // a pipe is let go before the screen and its folder are torn down.
    const PipeRelease releasePicture(pipe), releasePDF(pdfPipe);
    // The folder has the name of a picture, so a check of the extension alone would let it
    // through.
    const auto folder = h.dir / "folder.jpg";
    std::filesystem::create_directory(folder);
    // A sparse gigabyte: its size is all there is to it.
    const auto huge = h.dir.write("huge.png", "");
    // 1 << 30 bytes is 1024 MB, twice the limit of 512 MB, yet the file takes up almost no room on
    // a file system with sparse files.
    std::filesystem::resize_file(huge, 1ULL << 30);

    const QString notAFile = QStringLiteral("Это не файл снимка. Выберите DICOM, JPEG, PNG, TIFF или PDF.");
    const QString tooLarge = QStringLiteral("Файл слишком большой для ТРГ: можно открыть снимок размером до 512 МБ.");
    const std::pair<std::filesystem::path, QString> cases[] = {
        {pipe, notAFile}, {pdfPipe, notAFile}, {folder, notAFile}, {huge, tooLarge}};
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file.filename().string());
        // The error of the previous case is cleared first; otherwise the wait below would end at
        // once on the old message.
        view.dismissSourceError();
        h.chosenFile = file;
        QElapsedTimer clock;
        clock.start();
        view.openCephFile();
        ASSERT_TRUE(waitFor([&] { return view.state().sourceError.has_value(); }));
        EXPECT_EQ(view.state().sourceError, message);
        EXPECT_FALSE(view.state().building);
        // Two seconds is well under the ten after which PipeRelease steps in, so a reader that
        // blocked on the pipe and was freed by it still fails here.
        EXPECT_LT(clock.elapsed(), 2000);
    }
    EXPECT_TRUE(h.library.ids.empty());
}

TEST(CephViewSourceTest, CancellingThePagePickerBringsTheChooserBack)
{
    CephViewHarness h;
    CephView& view = h.shown();
    h.chosenFile = h.dir.write("three.pdf", test::pdf(3, "0 0 200 200"));
    view.openCephFile();
    ASSERT_TRUE(view.state().pendingPDF.has_value());
    // Cancelling the page must not leave the user on an empty screen, so the choice of sources
    // comes back.
    view.cancelPDFPage();
    EXPECT_TRUE(view.state().showSourceChooser);
    // No path stands for a file dialog that was cancelled: the call changes nothing and the
    // chooser stays open.
    h.chosenFile.reset();
    view.openCephFile();
    EXPECT_TRUE(view.state().showSourceChooser);
}

TEST(CephViewSourceTest, AnImportFinishingAfterTheScreenLeftIsDropped)
{
    CephViewHarness h;
    CephView& view = h.shown();
    QImage picture(64, 64, QImage::Format_Grayscale8);
    picture.fill(10);
    const auto png = h.dir / "late.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));
    view.importCephFile(png, 0);
    // The screen leaves straight after the import has started and before this test handles any
    // events, so the result finds nobody waiting for it.
    view.disappear();
    // The busy flag has to clear even though the result is thrown away; a flag left set would
    // block the screen when it is shown again.
    ASSERT_TRUE(waitFor([&] { return !view.state().building; }));
    EXPECT_TRUE(h.library.ids.empty());
}

TEST(CephViewSourceTest, AClaimHeldElsewhereKeepsThePicture)
{
    CephViewHarness h;
    CephView& view = h.shown();
    view.createFromCBCT();
    ASSERT_TRUE(h.waitForFinalImage());
    QImage picture(64, 64, QImage::Format_Grayscale8);
    picture.fill(10);
    const auto id = h.library.importImage({picture, std::nullopt, std::nullopt}, "x.png");
    ASSERT_TRUE(id);
    // The claim is written straight into the library, as if another window had opened the entry
    // first.
    h.library.claims[*id] = "someone else";
    view.openLibraryEntry(*id);
    EXPECT_EQ(view.state().sourceError, QStringLiteral("Этот снимок уже открыт в другом окне или вкладке. Закройте "
                                                       "его там, чтобы продолжить работу здесь."));
    // The refusal comes before anything is switched, so the CBCT projection stays the current
    // source.
    EXPECT_EQ(view.state().sourceRecord, ceph::CephSourceRecord::cbct());
}

TEST(CephViewCalibrationTest, OneSegmentGivesTheScale)
{
    CephViewHarness h;
    CephView& view = h.shown();
    QImage picture(400, 300, QImage::Format_Grayscale8);
    picture.fill(120);
    const auto png = h.dir / "scan.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));
    h.chosenFile = png;
    view.openCephFile();
    ASSERT_TRUE(h.waitForFinalImage());
    EXPECT_FALSE(view.hasMillimetreScale());
    const QSizeF rect(800, 600); // the picture drawn at twice its size

    view.addCalibrationPoint({100, 100}, {0, 0}, rect);
    // The second argument is how far the mouse moved during the click. A movement of 5 counts as a
    // drag and adds no point, while 3.9 further down still counts as a click.
    view.addCalibrationPoint({300, 300}, {5, 0}, rect); // a drag: no point
    EXPECT_EQ(view.state().calibrationPoints.size(), 1U);
    view.saveCalibration(400, 300);
    EXPECT_EQ(view.state().calibrationError, QStringLiteral("Сначала отметьте две точки."));
    // Points are stored as fractions of the drawn picture: 900 / 800 is cut to 1.0, and 100 / 600
    // is 1/6.
    view.addCalibrationPoint({900, 100}, {3.9, 0}, rect); // beyond the edge: clamped
    EXPECT_EQ(view.state().calibrationPoints.back(), QPointF(1.0, 1.0 / 6.0));
    // A third point opens a second segment. Until its other end is marked the calibration is
    // incomplete, and saving is refused instead of quietly using the first segment alone.
    view.addCalibrationPoint({100, 500}, {0, 0}, rect);
    view.saveCalibration(400, 300);
    EXPECT_EQ(view.state().calibrationError, QStringLiteral("Отметьте второй конец второго отрезка."));
    view.addCalibrationPoint({200, 500}, {0, 0}, rect);
    // Adding the missing point also takes the old message away, without a new attempt to save.
    EXPECT_FALSE(view.state().calibrationError.has_value());
    view.addCalibrationPoint({100, 100}, {0, 0}, rect); // fifth click: a new first segment
    EXPECT_EQ(view.state().calibrationPoints.size(), 1U);
    // The distance is measured in pixels of the picture, not of the screen: (500 - 100) / 800 *
    // 400 = 200. With the 20 mm entered below, one pixel is 0.1 mm.
    view.addCalibrationPoint({500, 100}, {0, 0}, rect); // 200 pixels of the picture
    view.setCalibrationLengthText(QStringLiteral("12,5,0"));
    view.saveCalibration(400, 300);
    EXPECT_EQ(view.state().calibrationError, QStringLiteral("Введите известную длину в миллиметрах."));
    view.setCalibrationLengthText(QStringLiteral(" 20 "));
    view.saveCalibration(400, 300);
    EXPECT_FALSE(view.state().calibrationError.has_value());
    EXPECT_TRUE(view.hasMillimetreScale());
    EXPECT_DOUBLE_EQ(view.state().slice->pixelSize[0], 0.1);
    // One segment gives a scale for both axes, and it is checked in the stored record too, since a
    // scale held only on the screen would be lost on reopening.
    EXPECT_DOUBLE_EQ(*h.sources.readCephSourceRecord(*view.state().libraryID)->pixelMMY, 0.1);
    EXPECT_TRUE(view.state().status.isEmpty());
    EXPECT_TRUE(view.state().calibrationLengthText.isEmpty());
}

TEST(CephViewCalibrationTest, TwoSegmentsAndNonSquarePixels)
{
    CephViewHarness h;
    CephView& view = h.shown();
    QImage picture(400, 400, QImage::Format_Grayscale8);
    picture.fill(120);
    const auto png = h.dir / "scan.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));
    h.chosenFile = png;
    view.openCephFile();
    ASSERT_TRUE(h.waitForFinalImage());
    // The picture is drawn at its own size here, so the coordinates of the clicks are also its
    // pixels.
    const QSizeF rect(400, 400);
    // Each use starts from an empty set of points; otherwise the first point of a new set would be
    // added to the previous one.
    const auto mark = [&](std::initializer_list<QPointF> points) {
        view.resetCalibration();
        for (const QPointF p : points)
            view.addCalibrationPoint(p, {0, 0}, rect);
    };
    // 100 pixels across = 10 mm, 100 pixels down = 16 mm: the axes differ by more than 1.5 times.
    mark({{100, 100}, {200, 100}, {100, 100}, {100, 200}});
    view.setCalibrationLengthText(QStringLiteral("10"));
    view.setCalibrationSecondLengthText({});
    view.saveCalibration(400, 400);
    EXPECT_EQ(view.state().calibrationError, QStringLiteral("Введите длину второго отрезка в миллиметрах."));
    view.setCalibrationSecondLengthText(QStringLiteral("16"));
    // The refused save keeps the four points, so the user only has to type the missing length and
    // save again.
    view.saveCalibration(400, 400);
    // 10 mm over 100 pixels is 0.1 and 16 mm over 100 is 0.16, a ratio of 1.6. That far apart, a
    // mistyped length is likelier than a real scan, so no scale is stored.
    EXPECT_EQ(view.state().calibrationError,
              QStringLiteral("Второй отрезок отметьте поперёк первого и проверьте обе длины."));
    EXPECT_FALSE(view.hasMillimetreScale());

    // 10 and 12 mm: a scale per axis, and the picture is opened again at square pixels.
    mark({{100, 100}, {200, 100}, {100, 100}, {100, 200}});
    view.setCalibrationLengthText(QStringLiteral("10"));
    view.setCalibrationSecondLengthText(QStringLiteral("12"));
    view.saveCalibration(400, 400);
    // Here the ratio is 0.12 / 0.1 = 1.2, which is accepted.
    EXPECT_FALSE(view.state().calibrationError.has_value());
    ASSERT_TRUE(view.state().sourceRecord->hasNonSquarePixels());
    // The picture is stretched in the background to square pixels: 400 rows of 0.12 mm become 480
    // rows of 0.1 mm. The new height shows that the reopened picture has arrived.
    ASSERT_TRUE(waitFor([&] { return view.state().slice && view.state().slice->height == 480; }));
    EXPECT_DOUBLE_EQ(view.state().slice->pixelSize[1], 0.1);
    EXPECT_TRUE(view.state().status.isEmpty());
}

TEST(CephViewCalibrationTest, RecalibrationKeepsOrDropsTheOldScale)
{
    CephViewHarness h;
    CephView& view = h.shown();
    QImage picture(200, 200, QImage::Format_Grayscale8);
    picture.fill(120);
    const auto id = h.library.importImage({picture, std::pair{0.2, 0.2}, std::nullopt}, "scaled.png");
    ASSERT_TRUE(id);
    view.openLibraryEntry(*id);
    ASSERT_TRUE(h.waitForFinalImage());
    EXPECT_TRUE(view.hasMillimetreScale());
    view.togglePointsMode();
    view.beginRecalibration();
    EXPECT_TRUE(view.state().recalibrating);
    // Placing landmarks and marking a scale both use clicks on the picture, so starting one has to
    // end the other.
    EXPECT_FALSE(view.state().pointsMode);
    view.addCalibrationPoint({10, 10}, {0, 0}, {200, 200});
    // A reset drops the marked points but stays in recalibration; only cancelling leaves it.
    view.resetCalibration();
    EXPECT_TRUE(view.state().recalibrating);
    view.cancelRecalibration();
    EXPECT_FALSE(view.state().recalibrating);
    // The old scale stays in force until a new one is saved, so giving up costs nothing.
    EXPECT_DOUBLE_EQ(view.state().slice->pixelSize[0], 0.2);
}

TEST(CephViewEditTest, LandmarksVisibilityAndClearing)
{
    CephViewHarness h;
    CephView& view = h.shown();
    view.createFromCBCT();
    ASSERT_TRUE(h.waitForFinalImage());
    view.toggleFlip();
    view.placeLandmark(L::S, {1.0, 0.5}); // the right edge of the mirrored picture
    // Points are stored for the picture as it is unmirrored: a click at x = 1.0 on the flipped
    // view is kept as 1 - 1.0 = 0.0. displayLandmarks() turns it back for drawing.
    EXPECT_EQ(view.state().landmarks.at(L::S).x, 0.0);
    EXPECT_EQ(view.displayLandmarks().at(L::S).x, 1.0);
    view.toggleFlip();
    view.placeLandmark(L::N, {0.3, 0.3});
    view.placeLandmark(L::A, {0.3, 0.6});
    // Moving a point takes it to the end of the placed order, so N now comes after A. It is an
    // undo step of its own, which makes four.
    view.placeLandmark(L::N, {0.31, 0.3});
    EXPECT_EQ(view.state().placedOrder, (std::vector<L>{L::S, L::A, L::N}));
    EXPECT_EQ(h.undo.count(), 4);
    EXPECT_EQ(h.undo.undoText(), QStringLiteral("Изменить точку"));

    // Keep only one point shown, then all again; a plain click toggles one.
    view.toggleLandmarkVisibility(L::S, true);
    EXPECT_EQ(view.state().hidden, (std::set<L>{L::N, L::A}));
    view.toggleLandmarkVisibility(L::S, true);
    EXPECT_TRUE(view.state().hidden.empty());
    view.toggleLandmarkVisibility(L::A, false);
    // Showing S alone sets the hidden points afresh and does not toggle them, so A, hidden by the
    // line above, stays hidden and N joins it.
    view.toggleLandmarkVisibility(L::S, true);
    EXPECT_EQ(view.state().hidden, (std::set<L>{L::N, L::A}));
    view.toggleLandmarkVisibility(L::A, false);
    EXPECT_EQ(view.state().hidden, (std::set<L>{L::N}));

    view.clearAnalysisPoints();
    EXPECT_TRUE(view.state().landmarks.empty());
    EXPECT_EQ(h.undo.undoText(), QStringLiteral("Убрать точки анализа"));
    h.undo.undo();
    EXPECT_EQ(view.state().landmarks.size(), 3U);
}

TEST(CephViewEditTest, NextLandmarkAndPlacementModes)
{
    CephViewHarness h;
    CephView& view = h.shown();
    view.createFromCBCT();
    ASSERT_TRUE(h.waitForFinalImage());
    const std::vector<L> order = view.analysisLandmarks();
    ASSERT_GE(order.size(), 3U);
    view.togglePointsMode();
    EXPECT_EQ(view.state().activeLandmark, order[0]);
    // A later row picked and placed: the active landmark goes back to the first gap.
    view.selectLandmark(order[2]);
    view.placeLandmark(order[2], {0.5, 0.5});
    EXPECT_EQ(view.state().activeLandmark, order[0]);
    view.placeLandmark(order[0], {0.4, 0.4});
    EXPECT_EQ(view.state().activeLandmark, order[1]);

    // The mode is shared by every screen: another one follows at once.
    CephViewHarness other;
    CephView& second = other.shown();
    second.createFromCBCT();
    ASSERT_TRUE(other.waitForFinalImage());
    second.togglePointsMode();
    view.setPlacementMode(ceph::OrtoCephPlacementMode::pickEach);
    EXPECT_EQ(h.settings[QStringLiteral("ortoCephPlacementMode")], QStringLiteral("pickEach"));
    // In the pick-each mode no landmark is active until the user picks one, so the one that was
    // active is dropped at the switch.
    EXPECT_FALSE(view.state().activeLandmark.has_value());
    EXPECT_EQ(second.state().placementMode, ceph::OrtoCephPlacementMode::pickEach);
    EXPECT_FALSE(second.state().activeLandmark.has_value());
    view.selectLandmark(order[1]);
    view.placeLandmark(order[1], {0.45, 0.45});
    EXPECT_FALSE(view.state().activeLandmark.has_value());
    view.setPlacementMode(ceph::OrtoCephPlacementMode::sequential);
    // The first three landmarks are placed here, so the sequence goes on at the fourth. The other
    // screen has placed none and starts from its own first one.
    EXPECT_EQ(view.state().activeLandmark, order[3]);
    EXPECT_EQ(second.state().activeLandmark, order[0]);
}

TEST(CephViewEditTest, ANarrowSlabSkipsPairedLandmarks)
{
    CephViewHarness h;
    CephView& view = h.shown();
    view.createFromCBCT();
    ASSERT_TRUE(h.waitForFinalImage());
    view.applyAnalysis(ceph::OrtoCephMethod::base);
    view.togglePointsMode();
    // Find a landmark the 20 mm slab cannot show and make it the active one.
    const ceph::CephNotes narrow = view.unavailableNotes(20);
    ASSERT_FALSE(narrow.empty());
    std::optional<L> paired;
    // The loop has no early exit, so the last match in the analysis order is taken; any match
    // would serve.
    for (const L landmark : view.analysisLandmarks())
        if (narrow.contains(landmark))
            paired = landmark;
    ASSERT_TRUE(paired);
    view.selectLandmark(*paired);
    view.selectSlab(20);
    // The sequence has to move on from a landmark the narrow slab cannot show, or the user would
    // be asked to place a point that is not in the picture.
    EXPECT_NE(view.state().activeLandmark, paired);
    EXPECT_TRUE(view.projectionNotes().contains(*paired));
    EXPECT_TRUE(view.state().building);
    ASSERT_TRUE(h.waitForFinalImage());
}

TEST(CephViewEditTest, LengthLabelsAndRemoval)
{
    CephViewHarness h;
    CephView& view = h.shown();
    EXPECT_TRUE(view.lengthLabels().empty());
    QImage picture(1000, 800, QImage::Format_Grayscale8);
    picture.fill(120);
    // The picture comes with a scale of 0.1 mm per pixel, because the labels are given in
    // millimetres.
    const auto id = h.library.importImage({picture, std::pair{0.1, 0.1}, std::nullopt}, "scaled.png");
    view.openLibraryEntry(*id);
    ASSERT_TRUE(h.waitForFinalImage());
    view.beginEdit();
    view.addLength({{0.1, 0.1}, {0.4, 0.5}});
    view.saveMarkup();
    view.commitEdit(QStringLiteral("Измерить длину"));
    ASSERT_EQ(view.lengthLabels().size(), 1U);
    // 0.3 of 1000 pixels is 30 mm and 0.4 of 800 pixels is 32 mm; the square root of 900 + 1024 is
    // 43.86, shown with one decimal.
    EXPECT_EQ(view.lengthLabels().front(), QStringLiteral("43.9 мм"));
    view.togglePointsVisible();
    view.beginEdit();
    view.addLength({{0.2, 0.2}, {0.3, 0.3}});
    view.commitEdit(QStringLiteral("Измерить длину"));
    // The points were hidden just before. Adding a length shows them again, since a new line that
    // stayed invisible would look like a failed click.
    EXPECT_TRUE(view.state().pointsVisible);
    // An index beyond the list is ignored and both lengths stay.
    view.removeLength(5);
    EXPECT_EQ(view.state().lengths.size(), 2U);
    view.removeLength(0);
    EXPECT_EQ(view.state().lengths.size(), 1U);
    EXPECT_EQ(h.undo.undoText(), QStringLiteral("Убрать отрезок"));
}

TEST(CephViewAITest, NotesAndStaleResults)
{
    CephViewHarness h;
    h.services.detect = [](std::span<const std::uint8_t> gray, int width, int height, std::optional<double> size)
        -> std::expected<ceph::CephLandmarkDetector::Result, ceph::CephLandmarkDetector::Failure> {
        if (gray.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) || !size)
            return std::unexpected(ceph::CephLandmarkDetector::Failure::prediction);
        ceph::CephLandmarkDetector::Result result;
        result.points = {{L::S, {0.3, 0.3}}, {L::N, {0.7, 0.3}}};
        return result;
    };
    CephView& view = h.shown();
    view.createFromCBCT();
    ASSERT_TRUE(h.waitForFinalImage());
    view.togglePointsMode();
    view.placeLandmark(L::N, {0.65, 0.3}); // by hand: the network never moves it
    view.startAIPlacement();
    EXPECT_TRUE(view.state().aiBusy);
    ASSERT_TRUE(waitFor([&] { return !view.state().aiBusy; }));
    EXPECT_EQ(view.state().landmarks.at(L::S).x, 0.3);
    EXPECT_EQ(view.state().landmarks.at(L::N).x, 0.65);
    // The network's own position for N is still kept as a proposal beside the hand-placed point,
    // so the two can be compared.
    EXPECT_EQ(view.state().aiProposals.at(L::N).x, 0.7);
    ASSERT_TRUE(view.state().aiNote.has_value());
    // Two landmarks were found but only S was free, so the count in the note is 1.
    EXPECT_TRUE(view.state().aiNote->startsWith(QStringLiteral("Поставлено точек: 1. Сверьте каждую со снимком.")));
    EXPECT_EQ(h.undo.undoText(), QStringLiteral("Расставить точки AI"));
    // The number of steps is kept to show that neither a run that adds nothing nor a run that is
    // dropped leaves an empty step in the undo list.
    const int steps = h.undo.count();

    view.startAIPlacement();
    ASSERT_TRUE(waitFor([&] { return !view.state().aiBusy; }));
    EXPECT_EQ(view.state().aiNote, QStringLiteral("Новых точек нет: найденные уже стоят."));
    EXPECT_EQ(h.undo.count(), steps);

    // A yaw change while the network runs: the result lands nowhere.
    view.startAIPlacement();
    view.setYaw(4, false);
    ASSERT_TRUE(waitFor([&] { return !view.state().aiBusy; }));
    EXPECT_FALSE(view.state().aiNote.has_value());
    EXPECT_EQ(h.undo.count(), steps);
}

TEST(CephViewAITest, ANetworkThatThrowsIsAFailedRunAndTheProgramGoesOn)
{
    using Detected = std::expected<ceph::CephLandmarkDetector::Result, ceph::CephLandmarkDetector::Failure>;
    // One error comes from the memory allocator and one from a library. If either escaped on a
    // background thread, C++ would end the whole program.
    const std::pair<const char*, std::function<Detected()>> throwing[] = {
        {"out of memory", []() -> Detected { throw std::bad_alloc(); }},
        {"a library's exception", []() -> Detected { throw std::runtime_error("decoder"); }},
    };
    for (const auto& [name, run] : throwing) {
        SCOPED_TRACE(name);
        CephViewHarness h;
        h.services.detect = [run](std::span<const std::uint8_t>, int, int, std::optional<double>) { return run(); };
        CephView& view = h.shown();
        view.createFromCBCT();
        ASSERT_TRUE(h.waitForFinalImage());
        view.togglePointsMode();
        view.placeLandmark(L::N, {0.65, 0.3});
        view.startAIPlacement();
        ASSERT_TRUE(waitFor([&] { return !view.state().aiBusy; }));
        EXPECT_EQ(view.state().aiNote, QStringLiteral("Модель не запустилась. Точки можно поставить вручную."));
        // The point placed by hand survives the failed run, and the message tells the user that
        // work can go on without the network.
        EXPECT_EQ(view.state().landmarks.size(), 1u);
        EXPECT_TRUE(view.state().aiProposals.empty());
    }
}

/// A model file whose metadata was tampered with: the screen reports the model as not
/// started and never runs it.
TEST(CephViewAITest, ATamperedModelIsReportedAsNotStarted)
{
    namespace D = ceph::CephLandmarkDetector;
    // The model only counts how often it is run. Its answer has the expected shape, so that a run
    // which wrongly took place would get as far as the counter shows.
    class CountingModel final : public ceph::CephPointsModel {
    public:
        explicit CountingModel(int* runs) : m_runs(runs) {}
        std::optional<std::vector<float>> predict(std::span<const float>, int side) override
        {
            ++*m_runs;
            // The answer has half the input's side on each axis: for side 16 that is 8 x 8 = 64
            // values.
            return std::vector<float>(static_cast<std::size_t>(side / 2) * static_cast<std::size_t>(side / 2), 4.0f);
        }

    private:
        int* m_runs;
    };
    // The first two values read as numbers but are not finite, and the third would ask for a
    // square of a billion by a billion samples.
    const std::pair<const char*, const char*> tampered[] = {
        {"frame_mm", "inf"}, {"magnification", "inf"}, {"frame_size", "1000000000"}};
    for (const auto& [key, value] : tampered) {
        SCOPED_TRACE(std::string(key) + "=" + value);
        std::map<std::string, std::string> meta{{"landmarks", "sella"},   {"quor", R"({"sella":"S"})"},
                                                {"frame_size", "16"},     {"frame_mm", "2"},
                                                {"magnification", "1"},   {"min_pair_mm", "0"},
                                                {"size_points", ""},      {"pair_mm", "[[0]]"}};
        // Only one entry is altered in each pass and the rest are ordinary values, so the refusal
        // can be traced to that entry.
        meta[key] = value;
        // The counter is shared with the functions that make the model, so it outlives a
        // background run and can still be read after the model is gone.
        auto runs = std::make_shared<int>(0);
        CephViewHarness h;
        h.services.detect = [meta, runs](std::span<const std::uint8_t> gray, int width, int height,
                                         std::optional<double> size) {
            // The real detector runs here with only its model loader replaced, since the check of
            // the metadata is what is being tested.
            return D::detect(gray, width, height, size, [meta, runs]() -> std::expected<D::LoadedModel, D::Failure> {
                return D::LoadedModel{std::make_unique<CountingModel>(runs.get()), meta};
            });
        };
        CephView& view = h.shown();
        view.createFromCBCT();
        ASSERT_TRUE(h.waitForFinalImage());
        view.togglePointsMode();
        view.startAIPlacement();
        ASSERT_TRUE(waitFor([&] { return !view.state().aiBusy; }));
        EXPECT_EQ(view.state().aiNote, QStringLiteral("Модель не запустилась. Точки можно поставить вручную."));
        // The same message would appear if the model ran and then failed, so the counter is what
        // proves that it was refused beforehand.
        EXPECT_EQ(*runs, 0);
        EXPECT_TRUE(view.state().landmarks.empty());
    }
}

} // namespace
} // namespace quor::cephview
