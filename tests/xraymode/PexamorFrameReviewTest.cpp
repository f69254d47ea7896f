// SPDX-License-Identifier: LicenseRef-Quor
// The review screen's model without a window: imports, deletion, turns, the scale
// calibration, the status line, the inspector's slider steps and the patient list.
#include "xraymode/PexamorFrameReview.h"

#include "XRayTestSupport.h"
#include "report/ReportPDF.h"
#include "support/TempDir.h"
#include "xraymode/PexamorCaptureJob.h"
#include "xraymode/PexamorCaptureStatus.h"
#include "xraymode/XRayInspector.h"
#include "xraymode/XRayPatientExport.h"
#include "xraymode/XRayReportPage.h"
#include "xraymode/XRaySheets.h"

#include <QtCore/QLocale>
#include <QtCore/QTime>
#include <QtGui/QPainter>

#include <cstdio>
#include <fstream>
#include <new>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

namespace quor::xraymode {
namespace {

using test::waitUntil;

// Tests prefix this sentence with the quoted file name when a single file fails, so it must match
// the model's wording exactly, full stop included.
const std::string kUnsupported = "Не удалось прочитать снимок. Выберите DICOM, TIFF, PNG или JPEG.";

// Baseline service with no runtime and no model path. Tests that need more take this one and
// replace single callbacks, which keeps readiness messages out of the status line everywhere else.
PexamorFrameReviewService noRuntime()
{
    PexamorFrameReviewService service;
    service.isRuntimeAvailable = [] { return false; };
    service.modelURL = [] { return std::nullopt; };
    return service;
}

class PexamorFrameReviewTest : public ::testing::Test {
protected:
    // Only names the library folder and does not create it; the first test relies on that when it
    // checks that importing unfiled images leaves no folder on disk.
    PexamorFrameReviewTest() : workspace(xray::XRayLibrary(dir / "Library")), review(workspace, noRuntime()) {}

    // Turns the asynchronous import into a blocking step by waiting for its completion callback. A
    // failed ASSERT here returns from this helper only, so the calling test carries on with its
    // next line.
    void import(std::vector<std::filesystem::path> files)
    {
        bool done = false;
        review.importFiles(std::move(files), [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    // Writes a small valid picture into the temporary folder. The name without its extension
    // becomes the image title, as "c" for c.png shows.
    std::filesystem::path png(const std::string& name)
    {
        return test::writeImage(dir / "in" / name, test::grayPicture(30, 20), "PNG");
    }

    // Declaration order matters: the workspace is built on a path inside the directory and the
    // review on the workspace. Destruction runs in reverse, so the review goes first and the
    // folder last.
    quor::test::TempDir dir;
    XRayWorkspace workspace;
    PexamorFrameReview review;
};

TEST_F(PexamorFrameReviewTest, ImportedFilesJoinTheUnfiledImagesInOrderAndFailuresAreSummed)
{
    // Plants an old notice so that its absence after the import proves that an import clears it.
    review.edit([](PexamorReviewState& s) { s.notice = "Снимок удалён"; });
    import({png("a.png"), png("b.png"), png("c.png")});
    ASSERT_EQ(workspace.images().size(), 3u);
    // After a batch the last imported file is the selected image; later tests rely on this when
    // they treat the second of two files as selected.
    EXPECT_EQ(workspace.selectedImage()->title, "c");
    EXPECT_FALSE(review.state().failure);
    EXPECT_FALSE(review.state().notice);
    EXPECT_FALSE(review.reviewBusy());
    EXPECT_FALSE(std::filesystem::exists(dir / "Library"));

    import({png("d.png"), test::writeTwoPageTiff(dir / "in" / "x.tiff"), png("e.png")});
    // The two-page TIFF between two good files is refused without stopping the batch: 3 images
    // plus d and e make 5. A single failure is reported with its file name.
    EXPECT_EQ(workspace.images().size(), 5u);
    EXPECT_EQ(review.state().failure, "«x.tiff»: " + kUnsupported);

    import({dir.write("in/bad1.png", "no"), dir.write("in/bad2.jpg", "")});
    // With two or more failures the line gives their number instead of the names. An unreadable
    // text and an empty file count alike.
    EXPECT_EQ(review.state().failure, "Не удалось открыть файлов: 2.");

    import({});
    // An empty list still completes, and it clears the failure left by the batch before.
    EXPECT_FALSE(review.state().failure);
}

TEST_F(PexamorFrameReviewTest, AnImageKeptWithoutItsPatientIsSaidBesideTheLoadFailure)
{
    // The card is stored without images, so whatever the session holds at the end comes from the
    // import below.
    const auto card = test::storeCard(workspace.library(), "Иванов", {}, dir / "scratch");
    bool opened = false;
    review.selectPatient(card, false, [&](std::optional<std::string> failure) {
        EXPECT_FALSE(failure);
        opened = true;
    });
    ASSERT_TRUE(waitUntil([&] { return opened; }));
    // Puts a plain file where the patient's images folder belongs. Nothing can be stored beneath
    // it, so saving ok.png to the card fails even though the picture itself is readable.
    std::filesystem::remove_all(workspace.library().imagesFolder(card.id));
    std::ofstream(workspace.library().imagesFolder(card.id)) << "x";
    import({png("ok.png"), dir.write("in/broken.png", "no")});
    ASSERT_TRUE(review.state().failure);
    const std::string& failure = *review.state().failure;
    // Both problems share one line: the lost patient link must come first, and the load failure is
    // searched for after it because the text between them is not pinned down.
    EXPECT_EQ(failure.rfind("Снимок оставлен без пациента. ", 0), 0u) << failure;
    EXPECT_NE(failure.find("«broken.png»: " + kUnsupported), std::string::npos) << failure;
    // Only ok.png stays in the session; broken.png was not readable and adds nothing.
    EXPECT_EQ(workspace.sessionImages().size(), 1u);
}

TEST_F(PexamorFrameReviewTest, NothingStartsWhileBusy)
{
    review.setSetupBusy(true);
    review.importFiles(std::vector<std::filesystem::path>{png("a.png")});
    // The condition is false on purpose, so this is a plain bounded wait. It gives an import that
    // wrongly started time to show before the list is checked for emptiness.
    test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(workspace.images().empty());
    EXPECT_FALSE(review.reviewBusy());
    review.setSetupBusy(false);
    import({png("a.png")});
    const core::Uuid id = workspace.images().front().id;
    // A pending capture request is enough to block deletion and turning; neither the busy flag nor
    // the capture task flag is set here.
    review.edit([](PexamorReviewState& s) { s.captureRequest = core::Uuid::random(); });
    review.requestDeletion(id);
    EXPECT_FALSE(review.state().imagePendingDeletion);
    review.rotateImage(id, true);
    // The refused turn leaves the stored adjustments untouched, not merely the view.
    EXPECT_EQ(workspace.imageAdjustments(id).quarterTurns, 0);
}

TEST_F(PexamorFrameReviewTest, DeletionAsksAboutTheSessionOrTheCardAndReportsItsOutcome)
{
    import({png("Снимок.png")});
    const core::Uuid id = workspace.images().front().id;
    // An old failure is set first so the check after the deletion shows that a successful one
    // clears it.
    review.edit([](PexamorReviewState& s) { s.failure = "старая ошибка"; });
    review.requestDeletion(id);
    // The question is built from the image awaiting deletion, so it must be read before
    // confirming, which resets that state.
    EXPECT_EQ(review.deletionMessage(), QStringLiteral("«Снимок» будет удалён из сеанса."));
    review.confirmDeletion();
    EXPECT_TRUE(workspace.images().empty());
    EXPECT_FALSE(review.state().failure);
    EXPECT_EQ(review.state().notice, "Снимок удалён");
    EXPECT_FALSE(review.state().imagePendingDeletion);
}

TEST_F(PexamorFrameReviewTest, TurningFollowsTheMirrorAndSwitchesTheOriginalViewOffForTheSelectedImage)
{
    import({png("a.png"), png("b.png")});
    const core::Uuid a = workspace.images()[0].id;
    const core::Uuid b = workspace.images()[1].id;
    // One turn: the starting quarter turns, the mirror flag, the requested direction and the
    // resulting quarter turns.
    struct Case {
        int from;
        bool mirrored;
        bool clockwise;
        int to;
    };
    // Turns wrap within 0 to 3: clockwise from 3 gives 0, counterclockwise from 0 gives 3. On a
    // mirrored image the stored count moves the other way, so clockwise from 0 gives 3 and
    // counterclockwise gives 1, which keeps the turn the user sees in the direction asked for.
    for (const Case c : {Case{3, false, true, 0}, {0, false, false, 3}, {0, true, true, 3}, {0, true, false, 1}}) {
        xray::XRayAdjustments adjustments;
        adjustments.quarterTurns = c.from;
        adjustments.mirrored = c.mirrored;
        // Sets the full starting state before each case, so no case depends on the result of the
        // one before it.
        workspace.setImageAdjustments(adjustments, b);
        review.rotateImage(b, c.clockwise);
        EXPECT_EQ(workspace.imageAdjustments(b).quarterTurns, c.to) << c.from << c.mirrored << c.clockwise;
    }
    review.edit([](PexamorReviewState& s) { s.showOriginal = true; });
    review.rotateImage(a, true); // not the selected image
    // Turning an image that is not on display must not change how the displayed one is viewed.
    EXPECT_TRUE(review.state().showOriginal);
    review.rotateImage(b, true);
    EXPECT_FALSE(review.state().showOriginal);
    review.edit([](PexamorReviewState& s) {
        s.showOriginal = true;
        s.tool = xray::XRayTool::ruler;
    });
    // The selection changes through the workspace, not the review, so this also checks that the
    // review follows workspace changes and resets its own view state.
    workspace.selectImage(a); // a new selection: processed view and the pan tool again
    EXPECT_FALSE(review.state().showOriginal);
    EXPECT_EQ(review.state().tool, xray::XRayTool::pan);
}

TEST_F(PexamorFrameReviewTest, ScaleCalibrationTakesAPositiveLengthOnly)
{
    import({test::writeImage(dir / "in" / "wide.png", test::grayPicture(200, 100), "PNG")});
    const core::Uuid id = workspace.images().front().id;
    // Mark coordinates are fractions of the image. From x 0.0 to 1.0 on a picture 200 pixels wide
    // the ruler is 200 pixels long, the divisor for the sizes below.
    review.appendMark({xray::XRayRuler{{0.0, 0.5}, {1.0, 0.5}}}, id); // 200 pixels
    // Added after the ruler so that the last mark is not a ruler: calibration has to look for the
    // last ruler, not simply the last mark.
    review.appendMark({xray::XRayRectangle{{0.1, 0.1}, {0.2, 0.2}}}, id);
    struct Case {
        std::string typed;
        std::optional<double> pixelSize;
    };
    // Expected size is typed millimetres divided by 200 pixels: "20" gives 0.1, " 10 \n" is
    // trimmed and gives 0.05, and "12,5" with a decimal comma gives 0.0625. A unit suffix,
    // letters, zero, a negative number and an empty field are all refused.
    for (const Case& c : {Case{"10 мм", {}}, {"abc", {}}, {"0", {}}, {"-3", {}}, {"", {}}, {"20", 0.1},
                          {" 10 \n", 0.05}, {"12,5", 0.0625}}) {
        SCOPED_TRACE(c.typed);
        // Clears the previous calibration first. Without this a refused entry could still find a
        // size left by an earlier case, and an accepted one could pass without writing anything.
        workspace.setImageMarkup(id, [&] {
            auto markup = workspace.imageMarkup(id);
            markup.calibratedPixelSize.reset();
            return markup;
        }());
        review.edit([&](PexamorReviewState& s) {
            s.calibrationLength = c.typed;
            s.failure.reset();
        });
        review.applyScaleCalibration();
        // Read back from the workspace, since the calibration belongs to the image's markup and
        // not to the review state.
        const auto size = workspace.imageMarkup(id).calibratedPixelSize;
        if (c.pixelSize) {
            ASSERT_TRUE(size);
            EXPECT_DOUBLE_EQ(size->first, *c.pixelSize);
            EXPECT_FALSE(review.state().failure);
        } else {
            EXPECT_FALSE(size);
            EXPECT_EQ(review.state().failure, "Введите положительную длину последнего отрезка в миллиметрах.");
        }
    }
    // Uses the calibration left by the last case, "12,5", which was accepted.
    EXPECT_EQ(scaleLine(workspace.imageMarkup(id), *workspace.selectedImage()), QStringLiteral("Масштаб по эталону"));
}

TEST_F(PexamorFrameReviewTest, StatusLineShowsTheCapturePhaseWithItsCountdownElseTheFirstIdleNote)
{
    // Takes the current time as an argument, so the countdown is checked without waiting. The dash
    // stands for no note at all.
    const auto text = [&](std::int64_t now) {
        const auto note = captureStatusLine(review, now);
        return note ? note->text.toStdString() : std::string("—");
    };
    EXPECT_EQ(text(0), "—"); // no runtime, nothing to say
    const core::Uuid request = core::Uuid::random();
    // A request with no progress report yet already counts as preparation.
    review.edit([&](PexamorReviewState& s) { s.captureRequest = request; });
    EXPECT_EQ(text(0), "Подготовка датчика…");
    review.setReviewBusy(true);
    // The waiting report carries its end time, 12300, on the same millisecond scale as the time
    // passed to text(). At 10000 there are 2300 left, shown as 3 s because seconds round up; at
    // 11300 exactly 1000 are left, shown as 1 s; at 12300 nothing is left and the finishing text
    // appears.
    review.postCaptureProgress({sensor::PexamorCaptureProgress::Kind::waiting, 12'300}, request);
    EXPECT_EQ(text(10'000), "Ожидание кадра Z1 · 3 с");
    EXPECT_EQ(text(11'300), "Ожидание кадра Z1 · 1 с");
    EXPECT_EQ(text(12'300), "Завершение ожидания…");
    review.postCaptureProgress({sensor::PexamorCaptureProgress::Kind::receiving, 0}, core::Uuid::random());
    EXPECT_EQ(text(10'000), "Ожидание кадра Z1 · 3 с"); // another request's report is dropped
    review.cancelCapture();
    // After a cancel the task may still be winding down; while it is marked active the line
    // reports the cancellation instead of falling back to idle notes.
    review.edit([](PexamorReviewState& s) { s.captureTaskActive = true; });
    EXPECT_EQ(text(0), "Отмена захвата…");
    review.edit([](PexamorReviewState& s) { s.captureTaskActive = false; });
    review.endCaptureReview();
    // Even a report carrying the right identifier is ignored once the capture review has ended, so
    // a late one cannot bring the countdown back.
    review.postCaptureProgress({sensor::PexamorCaptureProgress::Kind::receiving, 0}, request);
    EXPECT_FALSE(review.state().captureProgress);

    review.edit([](PexamorReviewState& s) {
        s.notice = "Кадр получен";
        s.failure = "Ошибка";
    });
    // A failure outranks a notice when both are set; the notice appears only after the failure is
    // cleared.
    EXPECT_EQ(captureStatusLine(review, 0)->status, ui::QuorStatus::warn);
    EXPECT_EQ(text(0), "Ошибка");
    review.edit([](PexamorReviewState& s) { s.failure.reset(); });
    EXPECT_EQ(text(0), "Кадр получен");
}

TEST_F(PexamorFrameReviewTest, ReadinessNotesFollowTheRuntimeAndTheSensor)
{
    // Starts from the bare service and supplies only the runtime and a model path. The test
    // creates no file at that path.
    PexamorFrameReviewService service = noRuntime();
    service.isRuntimeAvailable = [] { return true; };
    service.modelURL = [] { return std::filesystem::path("/models/CAI.mdl"); };
    // A second review on the fixture's workspace, because the fixture's own was built with a
    // service that reports no runtime.
    PexamorFrameReview ready(workspace, service);
    ready.shown();
    EXPECT_EQ(captureStatusLine(ready, 0)->text, QStringLiteral("Для захвата настройте датчик"));
    // With runtime and model in place the sensor is still missing. Setting a calibration that
    // supports test capture and a bridge turns the hint into readiness.
    sensor::PexamorCalibration calibration;
    calibration.supportsTestCapture = true;
    ready.setCalibration(calibration);
    ready.setBridge(sensor::PexamorBridge{"A1", "/dev/ttyUSB0", 7});
    EXPECT_TRUE(ready.canCapture());
    EXPECT_EQ(captureStatusLine(ready, 0)->text, QStringLiteral("Pexamor Z1 готов к захвату"));
}

TEST(PexamorCaptureTitle, TheStartTimeInTheLocaleWithDashes)
{
    // The locale decides the shape of the time and its colons become dashes: Russian keeps the
    // padded hour, 09-05-03, while US English uses the 12-hour clock, so 14:05:09 becomes 2-05-09
    // PM.
    EXPECT_EQ(captureTitle(QTime(9, 5, 3), QLocale(QLocale::Russian, QLocale::Russia)), QStringLiteral("Z1 09-05-03"));
    EXPECT_EQ(captureTitle(QTime(14, 5, 9), QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("Z1 2-05-09 PM"));
}

TEST(XRayInspectorSlider, ValuesStepInHundredthsWithinTheRow)
{
    struct Case {
        double value, lower, upper, stored;
    };
    // Values are rounded to two decimals and kept within the row's limits. 0.125 is exact in
    // binary, so it is a true tie and shows halves going away from zero, to 0.13 and -0.13. Out of
    // range, 0.1 rises to the lower limit 0.4 and 3.0 drops to the upper limit 2.0.
    for (const Case c : {Case{0.125, -0.5, 0.5, 0.13}, {-0.125, -0.5, 0.5, -0.13}, {1.234, 0.4, 2.5, 1.23},
                         {0.1, 0.4, 2.5, 0.4}, {3.0, 0.5, 2.0, 2.0}})
        EXPECT_DOUBLE_EQ(sliderStep(c.value, c.lower, c.upper), c.stored) << c.value;
    // No chosen filter shows the generic caption, which differs from the explicit choice that
    // reads as unfiltered.
    EXPECT_EQ(filterCaption(std::nullopt), QStringLiteral("Фильтр"));
    EXPECT_EQ(filterCaption(xray::XRayDisplayFilter::legacyDetail), QStringLiteral("Без фильтра"));
}

TEST(XRayPatientList, FindsByNameChartNumberAndTransliterationSortedAsNames)
{
    const auto card = [](std::string name, std::string chart, bool archived = false) {
        xray::XRayPatient patient;
        patient.id = core::Uuid::random();
        patient.name = std::move(name);
        patient.chartNumber = std::move(chart);
        if (archived)
            patient.archived = true;
        return patient;
    };
    // Listed out of order, with two names differing only in their number and one archived card, so
    // that sorting and the archive switch each have something to show.
    const std::vector<xray::XRayPatient> patients{card("Петров 10", ""), card("Иванов Пётр", "A-0123"),
                                                  card("Петров 9", ""), card("Сидоров", "", true)};
    const auto names = [&](const QString& query, bool archive) {
        std::vector<std::string> shown;
        for (const auto& p : filteredPatients(patients, query, archive))
            shown.push_back(p.name);
        return shown;
    };
    // A query in Latin letters finds the Cyrillic name.
    EXPECT_EQ(names(QStringLiteral("ivanov"), false), (std::vector<std::string>{"Иванов Пётр"}));
    // Matches inside the chart number A-0123, not only at its start.
    EXPECT_EQ(names(QStringLiteral("23"), false), (std::vector<std::string>{"Иванов Пётр"}));
    // A blank query filters nothing out. The numbers in the names are compared as numbers, so 9
    // comes before 10, where comparing characters would reverse them.
    EXPECT_EQ(names(QStringLiteral("  "), false),
              (std::vector<std::string>{"Иванов Пётр", "Петров 9", "Петров 10"}));
    // The archive view shows archived cards alone; it does not add them to the current ones.
    EXPECT_EQ(names(QString(), true), (std::vector<std::string>{"Сидоров"}));
}

TEST(XRayExportNames, ExtensionsOfTheSourcesAndTheNumberedFolder)
{
    quor::test::TempDir dir;
    const XRayImage image = test::pngImage(dir.path(), "T");
    EXPECT_EQ(sourceExtension(image), "png");
    // Ten items with the same image and title, so names built from titles would collide. Numbering
    // keeps them apart.
    const std::vector<XRayExportItem> items(10, XRayExportItem{image, {}, {}, {}});
    const auto folder = exportXRayImages(items, true, dir.path());
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(folder->filename().string().rfind("Quor-XRay-", 0), 0u);
    // The number has three digits, which makes the tenth file 010, and the extension comes from
    // the source picture.
    EXPECT_TRUE(std::filesystem::exists(*folder / "010.png"));
    int entries = 0;
    // The iterator also returns hidden entries, so a working folder left behind by the export
    // would raise the count.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 2); // the source picture and the export; no hidden folder left
    // An image loaded from a PNG is refused as DICOM; the error is the user's sentence.
    const auto dicom = writeDICOM(image, nullptr, dir / "x.dcm");
    ASSERT_FALSE(dicom);
    EXPECT_EQ(dicom.error(), "Не удалось сохранить снимок.");

    // The names the save panel suggests for a sensor image and a PNG file image titled T.
    auto frame = std::make_shared<sensor::PexamorCorrectedFrame>();
    // The frame needs its full number of samples; an even value is enough because only names are
    // checked here.
    frame->pixels.assign(sensor::PexamorCorrectedFrame::kSamples, 1000);
    const auto sensorImage = XRayImage::fromFrame(frame, core::Uuid::random(), "T", xrayNow(), std::nullopt);
    ASSERT_TRUE(sensorImage);
    // Holds pointers to images declared above, which outlive the table.
    struct Case {
        const XRayImage* image;
        XRayExportKind kind;
        const char* name;
    };
    // For a view the suggestion is a PNG with a suffix, whatever the source. A sensor image's
    // source is offered as TIFF, while a file image keeps its own extension. The two DICOM kinds
    // share one name.
    for (const Case& c : {Case{&*sensorImage, XRayExportKind::viewPNG, "T-вид.png"},
                          Case{&*sensorImage, XRayExportKind::source, "T.tiff"},
                          Case{&*sensorImage, XRayExportKind::dicom16, "T.dcm"},
                          Case{&*sensorImage, XRayExportKind::dicomWithPatient, "T.dcm"},
                          Case{&image, XRayExportKind::source, "T.png"}, Case{&image, XRayExportKind::viewPNG, "T-вид.png"}})
        EXPECT_EQ(suggestedExportName(*c.image, c.kind), c.name);
}

} // namespace
} // namespace quor::xraymode

namespace quor::xraymode {
namespace {

TEST(XRayReportPages, OnePagePerImageNumberedInOrderWithTheKnownDetailsOnly)
{
    quor::test::TempDir dir;
    std::vector<XRayExportItem> items(5);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].image = test::pngImage(dir.path(), "img" + std::to_string(i));
    // Notes go on the second item only, which shows that a page takes its teeth from its own item
    // and that the others stay blank.
    items[1].notes = {{11, 21}, "Комментарий"};
    const auto pictures = renderReportPictures(items);
    ASSERT_TRUE(pictures);
    ASSERT_EQ(pictures->size(), 5u);
    const auto alone = makeXRayReportPages(items, *pictures, std::nullopt);
    ASSERT_EQ(alone.size(), 5u);
    for (std::size_t i = 0; i < alone.size(); ++i) {
        // The pages come back through their base type; the cast reaches the text accessors that
        // the base does not offer.
        const auto& page = static_cast<const XRayReportPage&>(*alone[i]);
        // The counter starts at one: index 0 reads "1 / 5".
        EXPECT_EQ(page.counterText(), QStringLiteral("%1 / 5").arg(i + 1));
        EXPECT_TRUE(page.detailTexts().isEmpty());
    }
    EXPECT_EQ(static_cast<const XRayReportPage&>(*alone[1]).teethLine(), QStringLiteral("Зубы FDI · 11, 21"));
    EXPECT_TRUE(static_cast<const XRayReportPage&>(*alone[0]).teethLine().isEmpty());

    xray::XRayPatient card;
    card.name = "Иванов";
    const auto nameOnly = makeXRayReportPages(items, *pictures, card);
    // The patient's name is not counted among the details, so a card with only a name leaves the
    // list empty and no blank labels appear.
    EXPECT_TRUE(static_cast<const XRayReportPage&>(*nameOnly[0]).detailTexts().isEmpty());
    card.chartNumber = "A-0123";
    card.birthDate = xray::XRayDate{0};
    const auto full = makeXRayReportPages(items, *pictures, card);
    const QStringList details = static_cast<const XRayReportPage&>(*full[0]).detailTexts();
    // Stops the test before the two lines are indexed. Only the start of the birth date is
    // compared, which leaves the date's format open.
    ASSERT_EQ(details.size(), 2);
    EXPECT_EQ(details[0], QStringLiteral("Карта № A-0123"));
    EXPECT_TRUE(details[1].startsWith(QStringLiteral("Дата рождения ")));

    // A4 at one pixel per point. A new QImage of this size has undefined contents, so the white
    // corner pixel must have been painted by the page itself.
    QImage sheet(595, 842, QImage::Format_RGB32);
    QPainter painter(&sheet);
    full[1]->paint(painter);
    // Finishes painting before the pixels are read.
    painter.end();
    EXPECT_EQ(sheet.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_TRUE(makeXRayReportPages({}, {}, std::nullopt).empty());
}

// What a PDF reader copies or finds in a saved report: the interface face swaps in
// contextual glyph forms (a hyphen between capitals, a colon between digits) that
// have no character of their own, so "К-42" came back as "К 42".
TEST(XRayReportPages, TheSavedPdfGivesBackItsTextAsWritten)
{
    quor::test::TempDir dir;
    std::vector<XRayExportItem> items(1);
    // The texts deliberately put hyphens between capitals, colons and a letter x between digits,
    // and Ё and Щ into the title, comment, name and chart number.
    items[0].image = test::pngImage(dir.path(), "Снимок 10:30 (A-B)");
    items[0].notes = {{36}, "Зуб 36: 2x3 мм, ЛК-ЩЁ; 12:45"};
    const auto pictures = renderReportPictures(items);
    ASSERT_TRUE(pictures);
    xray::XRayPatient card;
    card.name = "Ёлкина-Щукина Анна";
    card.chartNumber = "К-42/7";
    const auto bytes = report::ReportPDF::render(makeXRayReportPages(items, *pictures, card), 2.0);
    ASSERT_TRUE(bytes);
    const std::filesystem::path pdf = dir / "report.pdf";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the external tool opens the file.
    std::ofstream(pdf, std::ios::binary).write(bytes->constData(), bytes->size());
    std::string text;
    // Needs pdftotext on the path; its dash argument sends the text to standard output. If the
    // tool is missing, the text stays empty and every expectation below fails.
    if (FILE* pipe = ::popen(("pdftotext -enc UTF-8 '" + pdf.string() + "' - 2>/dev/null").c_str(), "r")) {
        char chunk[4096];
        // Reads until fread returns zero. The buffer has no terminator, so each piece is appended
        // with its length.
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            text.append(chunk, n);
        ::pclose(pipe);
    }
    // Each phrase is searched for separately, so the order and line layout of the extracted text
    // do not matter, only that a phrase survives unbroken.
    for (const char* line : {"Ёлкина-Щукина Анна", "Карта № К-42/7", "Снимок 10:30 (A-B)",
                             "Зуб 36: 2x3 мм, ЛК-ЩЁ; 12:45", "Зубы FDI · 36", "Quor · Рентген"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " not in:\n" << text;
}

} // namespace
} // namespace quor::xraymode

namespace quor::xraymode {
namespace {

TEST(PexamorLibraryTransfer, BackupAndRestoreReportTheirOutcomeInTheStatusRow)
{
    quor::test::TempDir dir;
    XRayWorkspace workspace(xray::XRayLibrary(dir / "Library"));
    PexamorFrameReview review(workspace, {});
    test::storeCard(workspace.library(), "Иванов", {"a"}, dir / "scratch");
    std::filesystem::create_directories(dir / "Backups");
    // Runs one transfer to its end, a backup when the flag is false and a restore when it is true,
    // and checks each time that the screen is free again.
    const auto run = [&](bool restore, const std::filesystem::path& folder) {
        bool done = false;
        review.backUpOrRestoreLibrary(restore, folder, [&] { done = true; });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        EXPECT_FALSE(review.reviewBusy());
    };
    run(false, dir / "Backups");
    ASSERT_TRUE(review.state().notice);
    // Only the beginning is compared because the rest of the folder name is not fixed.
    EXPECT_EQ(review.state().notice->rfind("Резервная копия сохранена · Quor-XRay-Backup-", 0), 0u);
    // The folder was empty before the backup, so its first entry is the backup just made.
    const auto backup = std::filesystem::directory_iterator(dir / "Backups")->path();

    run(true, backup);
    // The card is still in the library, so restoring its own backup adds nothing. Zero counts are
    // a success with a notice, not a failure.
    EXPECT_EQ(review.state().notice, "Восстановлено карточек: 0 · снимков: 0");
    EXPECT_FALSE(review.state().failure);

    std::filesystem::create_directories(dir / "Ordinary");
    run(true, dir / "Ordinary");
    EXPECT_EQ(review.state().failure, "Выберите папку резервной копии, созданную в режиме «Рентген».");
}

/// Installing the model throws as a disk or an allocation may: the review's failure line
/// says so in Russian, the screen is no longer busy, and the model in use stays.
TEST(PexamorCorrectionModel, AnInstallThatThrowsIsShownAsTheReviewsFailure)
{
    const std::pair<const char*, std::string> throwing[] = {
        {"out of memory", "Не хватило памяти этого компьютера, операция не выполнена."},
        {"an exception", "Операция прервалась из-за внутренней ошибки."},
    };
    for (const auto& [name, sentence] : throwing) {
        SCOPED_TRACE(name);
        quor::test::TempDir dir;
        XRayWorkspace workspace(xray::XRayLibrary(dir / "Library"));
        PexamorFrameReviewService service = noRuntime();
        // Compares the text rather than the pointers, and gives the callback a plain flag to copy
        // instead of a reference to the loop's variables.
        const bool memory = std::string_view(name) == "out of memory";
        // The return type has to be written out: both paths throw, so a deduced one would be void
        // and would not match the callback.
        service.installModel = [memory](const std::filesystem::path&) -> std::expected<std::filesystem::path, std::string> {
            if (memory)
                throw std::bad_alloc();
            throw std::filesystem::filesystem_error("copy", std::make_error_code(std::errc::io_error));
        };
        PexamorFrameReview review(workspace, std::move(service));
        // Gives the review a model already in use, so the last check can tell that the failed
        // install neither replaced nor cleared it.
        review.edit([&](PexamorReviewState& s) { s.modelURL = dir / "old.mdl"; });
        bool done = false;
        review.installModel(dir / "CAI.mdl", [&] { done = true; });
        // The completion callback must arrive although the install threw; otherwise a caller
        // waiting on it would hang.
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(review.state().failure, sentence);
        EXPECT_FALSE(review.reviewBusy());
        EXPECT_EQ(review.state().modelURL, dir / "old.mdl");
    }
}

TEST(PexamorCorrectionModel, OnlyTheApprovedModelIsInstalled)
{
    quor::test::TempDir dir;
    const auto right = dir.write("CAI.mdl", "approved model");
    const auto wrong = dir.write("other/CAI.mdl", "something else");
    const std::string approved = "abccc232b5a2310e0bf638d8f7fd797a423a240ae89e37458e8c83a6c9555aae";
    // Without an approved digest even the right file is refused.
    EXPECT_EQ(installModelFile(right, std::nullopt, dir / "XRay").error(), PexamorReviewText::unsupportedModel);
    // This file has the expected name but other contents, so the decision rests on the digest and
    // not on the name.
    EXPECT_EQ(installModelFile(wrong, approved, dir / "XRay").error(), PexamorReviewText::unsupportedModel);
    // Checked before the successful install below, so it shows that the two refusals left nothing
    // at the destination.
    EXPECT_FALSE(std::filesystem::exists(dir / "XRay" / "CAI.mdl"));
    // The approved digest is the SHA-256 of "approved model".
    const auto installed = installModelFile(right, approved, dir / "XRay");
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(*installed, dir / "XRay" / "CAI.mdl");
    EXPECT_EQ(quor::test::TempDir::read(*installed), "approved model");
    // An unreadable file gets its own message instead of the one for an unsupported model; only
    // its start is fixed here.
    EXPECT_EQ(installModelFile(dir / "missing.mdl", approved, dir / "XRay").error().rfind("Не удалось прочитать файл модели", 0),
              0u);
}

} // namespace
} // namespace quor::xraymode
