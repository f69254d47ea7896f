// SPDX-License-Identifier: LicenseRef-Quor
// The tooth report sheet, its slice browser and its export sheet.
#include "ReportTestData.h"

#include "report/ReportPDF.h"
#include "report/ReportPagesPreview.h"
#include "report/ReportSheet.h"
#include "report/ReportSheetParts.h"
#include "report/ToothReportBrowser.h"
#include "report/ToothReportPDFSheet.h"
#include "report/ToothReportSheet.h"

#include "desktop/UserDefaults.h"
#include "support/TempDir.h"
#include "ui/QuorButton.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorSlider.h"
#include "ui/QuorStatus.h"
#include "ui/QuorTextField.h"

#include <QtCore/QTimeZone>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace quor::report {
namespace {

// Drives the tooth report's windows with fixed series and hand-fed services instead of a real
// scan. A ToothReportSheet asks Services for the teeth and then for builds; the test answers
// through the stored callbacks, in whatever order it wants, and then reads the state of the sheet,
// its browser and its export sheet. Settings gives a test a settings file of its own. Settings and
// Services are declared before the sheets that use them, so they outlive them. The last test lays
// the sheets out at laptop size.
ToothReportData::PlaneSeries series(const QString& name, std::vector<double> offsets,
                                    std::optional<QString> detail = std::nullopt)
{
    ToothReportData::PlaneSeries s;
    s.name = name;
    // The short name is the first word of the full one, "Аксиальные" for "Аксиальные срезы".
    s.shortName = name.section(QLatin1Char(' '), 0, 0);
    s.accent = ToothReportText::toothAccent();
    s.detail = std::move(detail);
    for (const double o : offsets) {
        QImage image(16, 16, QImage::Format_Grayscale8);
        // The grey level follows the offset, so slices of one series differ: -5 gives 95 and 5
        // gives 105.
        image.fill(static_cast<uint>(100 + o));
        s.thumbs.push_back({core::Uuid::random(), o, image, ToothReportText::offsetLabel(o)});
    }
    return s;
}

// Both ends are included: span(-5, 5) has 11 values.
std::vector<double> span(int from, int to)
{
    std::vector<double> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

// Holds 11, 15 and 0 slices: one series that fits a page of twelve, one that spills onto a second
// page and one that is empty.
ToothReportData threeSeries()
{
    ToothReportData data;
    data.toothLabel = QStringLiteral("Зуб 36");
    data.planes = {series(QStringLiteral("Аксиальные срезы"), span(-5, 5), QStringLiteral("перпендикулярно оси зуба")),
                   series(QStringLiteral("Корональные срезы"), span(-14, 0)),
                   series(QStringLiteral("Сагиттальные срезы"), {})};
    return data;
}

// The order of the fields matters: `defaults` builds its path from `folder`, so the folder must be
// created first. Destruction runs the other way, so the settings are closed before their folder
// goes.
struct Settings {
    quor::test::TempDir folder;
    desktop::UserDefaults defaults{QString::fromStdString((folder.path() / "settings.ini").string())};
};

TEST(ToothReportPDFSheet, TicksChooseTheSeriesOfThePreviewAndTheFile)
{
    Settings settings;
    ToothReportPDFSheet sheet(threeSeries(), settings.defaults);
    EXPECT_EQ(sheet.size(), QSize(960, 740));
    // The empty sagittal series is ticked at the start as well.
    EXPECT_EQ(sheet.included().size(), 3u);
    // 1 + ceil(11/12) + ceil(15/12) + 0
    EXPECT_EQ(sheet.preview().pages().size(), 4u);
    sheet.setIncluded(1, false);
    // Without the coronal series its two pages go: 1 + ceil(11/12) + 0 = 2.
    EXPECT_EQ(sheet.preview().pages().size(), 2u);
    // The exported data leaves out the unticked series and keeps the others in their order. The
    // ticked sagittal series stays although it has no slices.
    const ToothReportData exported = sheet.exportData();
    ASSERT_EQ(exported.planes.size(), 2u);
    EXPECT_EQ(exported.planes[0].name, QStringLiteral("Аксиальные срезы"));
    EXPECT_EQ(exported.planes[1].name, QStringLiteral("Сагиттальные срезы"));
    EXPECT_TRUE(sheet.printButton().isEnabled());
    sheet.setIncluded(0, false);
    sheet.setIncluded(2, false);
    EXPECT_FALSE(sheet.printButton().isEnabled());
    EXPECT_FALSE(sheet.saveButton().isEnabled());
    // isHidden asks about the note's own flag. isVisible would be false in any case here, because
    // the sheet itself is never shown.
    EXPECT_FALSE(sheet.emptyNote().isHidden());
    EXPECT_EQ(sheet.preview().pages().size(), 1u); // the first page stays
    // What enables saving is a tick, not the number of slices: the only series ticked now is the
    // empty one.
    sheet.setIncluded(2, true);
    EXPECT_TRUE(sheet.saveButton().isEnabled());
    EXPECT_TRUE(sheet.emptyNote().isHidden());
}

TEST(ToothReportPDFSheet, SavesUnderTheToothsNameWithTheSharedHeaderDetails)
{
    Settings settings;
    // Stored before the sheet is built, so the sheet has to read the doctor's name from the
    // settings.
    settings.defaults.setValue(QStringLiteral("reportDoctor"), QStringLiteral("Petrov"));
    QStringList proposals;
    std::string saved;
    // Starts from the default panels and replaces the save chooser alone. The replacement answers
    // at once with a path, so no dialog blocks the test, and it records the name proposed to the
    // user.
    ReportPDF::Panels panels = ReportPDF::defaultPanels();
    panels.chooseSavePath = [&](QWidget*, const QString&, const QString& proposed) {
        proposals.append(proposed);
        saved = (settings.folder.path() / "out.pdf").string();
        return QString::fromStdString(saved);
    };
    ReportPDF::setPanels(panels);
    ToothReportPDFSheet sheet(threeSeries(), settings.defaults);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    auto* clinic = sheet.findChild<ui::QuorTextField*>(QStringLiteral("reportClinic"));
    ASSERT_TRUE(clinic);
    // The keys go to the line edit inside the field, as a user's typing would. The name must reach
    // the settings and the exported data without any further confirmation.
    QTest::keyClicks(qobject_cast<QLineEdit*>(clinic->editor()), QStringLiteral("Klinika"));
    EXPECT_EQ(settings.defaults.value(QStringLiteral("reportClinic")).toString(), QStringLiteral("Klinika"));
    EXPECT_EQ(sheet.exportData().clinicName, QStringLiteral("Klinika"));
    EXPECT_EQ(sheet.exportData().doctorName, QStringLiteral("Petrov"));
    sheet.setIncluded(1, false);
    QTest::keySequence(&sheet, QKeySequence::Save);
    ASSERT_EQ(proposals.size(), 1);
    EXPECT_EQ(proposals[0], ToothReportPDFSheet::suggestedFileName(QStringLiteral("Зуб 36"), QDateTime::currentDateTime()) +
                                QStringLiteral(".pdf"));
    // The information page and one page of 11 axial slices. The coronal series is unticked and the
    // sagittal one has nothing to print.
    EXPECT_EQ(test::pdfInfo(saved, "Pages"), "2");
    const std::string text = test::pdfText(saved);
    EXPECT_NE(text.find("Klinika"), std::string::npos);
    // The colon matters: it picks out the line by which the information page lists a series and
    // its slice count.
    EXPECT_EQ(text.find("Корональные срезы:"), std::string::npos); // unticked
    // Nothing ticked: Ctrl+S does nothing.
    sheet.setIncluded(0, false);
    sheet.setIncluded(2, false);
    QTest::keySequence(&sheet, QKeySequence::Save);
    // The count still stands at the one proposal from the first save, so the chooser was not asked
    // again.
    EXPECT_EQ(proposals.size(), 1);
    // The panels are shared beyond this sheet, and the replacement holds references to this test's
    // local variables, so it must not stay in place after they are gone.
    ReportPDF::setPanels(ReportPDF::defaultPanels());
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
}

// Both times lie at UTC+3 and fall on 4 March in UTC: 23:30 on the 4th is 20:30, and 01:30 on the
// 5th is 22:30 of the day before. Spaces become underscores, while brackets and Cyrillic letters
// stay.
TEST(ToothReportPDFSheet, TheSuggestedNameUsesTheUtcDateAndUnderscores)
{
    const QDateTime lateEvening(QDate(2024, 3, 4), QTime(23, 30), QTimeZone(3600 * 3));
    EXPECT_EQ(ToothReportPDFSheet::suggestedFileName(QStringLiteral("Зуб 36"), lateEvening),
              QStringLiteral("Отчёт_зуб_Зуб_36_2024-03-04"));
    const QDateTime afterMidnight(QDate(2024, 3, 5), QTime(1, 30), QTimeZone(3600 * 3));
    EXPECT_EQ(ToothReportPDFSheet::suggestedFileName(QStringLiteral("Текущая точка (перекрестие)"), afterMidnight),
              QStringLiteral("Отчёт_зуб_Текущая_точка_(перекрестие)_2024-03-04"));
}

/// Services under the test's hand: the teeth and every build arrive when the test says.
struct Services {
    // Empty until the sheet calls the loader, so a test can tell from it whether the teeth were
    // asked for.
    std::function<void(teeth::ReportTeeth)> teethDone;
    // One requested build: what was asked, the token the sheet can cancel it by and the callback
    // that delivers the report. Keeping the callback lets a test answer late, out of order or
    // after a cancel.
    struct Pending {
        ToothReportRequest request;
        std::shared_ptr<const ToothReportCancel> cancel;
        std::function<void(ToothReportData)> done;
    };
    // In the order of the requests, and entries are never removed, so an index keeps naming the
    // same build.
    std::vector<Pending> builds;

    // The returned function writes into this object through `this`, so the Services must stay in
    // place and outlive the sheet.
    ToothReportSheet::TeethLoader loader()
    {
        return [this](std::function<void(teeth::ReportTeeth)> done) { teethDone = std::move(done); };
    }
    ToothReportSheet::BuildService builder()
    {
        return [this](const ToothReportRequest& request, std::shared_ptr<const ToothReportCancel> cancel,
                      std::function<void(ToothReportData)> done) { builds.push_back({request, cancel, done}); };
    }
    /// A report for a request: one series of the request's offsets, labelled by it.
    static ToothReportData answer(const ToothReportRequest& request)
    {
        // A span of 10 gives a half-span of 5 and so -5 ... 5, 11 slices. The second series, 1, 2,
        // 3, has no slice at 0 on purpose of the depth checks.
        ToothReportData data;
        data.toothLabel = request.label;
        data.planes = {series(QStringLiteral("Аксиальные срезы"),
                              ToothSliceSeries::offsets(std::max(request.spanMM / 2, 1.0))),
                       series(QStringLiteral("Корональные срезы"), {1, 2, 3})};
        return data;
    }
    // Delivers the usual answer to build `i`, which must already have been requested.
    void finish(std::size_t i) { builds[i].done(answer(builds[i].request)); }
};

// Sets just what the sheet reads to choose a tooth and its ranges. The axes stay at their
// defaults, since no real slices are cut here.
teeth::ToothFrame frame(int fdi, core::Vec3 centre, double width, double length)
{
    teeth::ToothFrame f;
    f.fdi = fdi;
    f.center = centre;
    f.widthMM = width;
    f.lengthMM = length;
    return f;
}

TEST(ToothReportSheet, OpensOnTheToothUnderTheCrosshairWithItsSpanAndWindow)
{
    Settings settings;
    Services services;
    ToothReportSheet sheet({0, 0, 0}, services.loader(), services.builder(), {}, settings.defaults);
    // The values before any tooth is known. A span of 10 mm has 11 slices because both ends and
    // the centre count.
    EXPECT_EQ(sheet.spanMM(), 10);
    EXPECT_EQ(sheet.fovMM(), 36);
    EXPECT_EQ(sheet.rangeCaption(), QStringLiteral("Диапазон · 11 срезов"));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.browser().waitingText(), QStringLiteral("Модель ищет зубы…"));
    EXPECT_TRUE(services.builds.empty()); // no build before the teeth are known
    EXPECT_FALSE(sheet.exportButton().isEnabled());
    ASSERT_TRUE(services.teethDone);
    teeth::ReportTeeth teeth;
    // Tooth 36 lies 3 mm from the crosshair and is the one to be picked; tooth 37 lies 20 mm away
    // and is small enough to test the lower limits.
    teeth.frames = {frame(36, {3, 0, 0}, 7.3, 21.5), frame(37, {20, 0, 0}, 1, 2)};
    services.teethDone(teeth);
    ASSERT_EQ(services.builds.size(), 1u);
    EXPECT_EQ(sheet.selectedFDI(), 36);
    EXPECT_EQ(sheet.spanMM(), 10);
    // The span happens to equal the opening 10, so it is the window, now 30 instead of 36, that
    // shows the tooth's size was taken over.
    EXPECT_EQ(sheet.fovMM(), 30);
    EXPECT_EQ(services.builds[0].request.label, QStringLiteral("Зуб 36"));
    ASSERT_TRUE(services.builds[0].request.tooth);
    // With a tooth the span governs the two series along its axis, so the caption names them
    // instead of counting slices.
    EXPECT_EQ(sheet.rangeCaption(), QStringLiteral("Корональные и сагиттальные"));
    EXPECT_TRUE(sheet.building());
    EXPECT_EQ(sheet.browser().waitingText(), QStringLiteral("Сборка срезов…"));
    services.finish(0);
    EXPECT_FALSE(sheet.building());
    EXPECT_TRUE(sheet.exportButton().isEnabled());
    // Indexes start at 0 and the counter at 1: offset 0 is index 5 and reads "6 / 11".
    EXPECT_EQ(sheet.sliceIndex(), 5); // the slice through the centre of -5 ... 5
    EXPECT_EQ(sheet.browser().counterText(), QStringLiteral("6 / 11"));

    // A tiny and a huge tooth are held to the ranges.
    sheet.selectTooth(37);
    // Tooth 37 is 1 mm wide and 2 mm long, so both values stop at their lower limits, 4 and 12.
    EXPECT_EQ(sheet.spanMM(), 4);
    EXPECT_EQ(sheet.fovMM(), 12);
    teeth.frames.push_back(frame(38, {40, 0, 0}, 30, 60));
    // The crosshair keeps the last tooth's span and window.
    sheet.selectTooth(0);
    EXPECT_EQ(sheet.spanMM(), 4);
    EXPECT_EQ(sheet.reportLabel(), QStringLiteral("Текущая точка (перекрестие)"));
    EXPECT_FALSE(services.builds.back().request.tooth);
}

TEST(ToothReportSheet, WithoutTeethItStaysWithTheCrosshair)
{
    Settings settings;
    Services services;
    ToothReportSheet sheet({0, 0, 0}, services.loader(), services.builder(), {}, settings.defaults);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // An empty answer must still start a build, now through the crosshair and with the opening
    // span.
    services.teethDone(teeth::ReportTeeth::empty());
    ASSERT_EQ(services.builds.size(), 1u);
    EXPECT_EQ(services.builds[0].request.label, QStringLiteral("Текущая точка (перекрестие)"));
    EXPECT_EQ(services.builds[0].request.spanMM, 10);
    int notes = 0;
    // Adds up the visible labels with this text, so the note must be shown exactly once.
    for (const QLabel* l : sheet.findChildren<QLabel*>())
        notes += l->isVisible() && l->text() == QStringLiteral("Модель не нашла зубов — срезы через перекрестие.");
    EXPECT_EQ(notes, 1);
    // An empty report (no volume): no series, "0 / 0", everything off but export.
    services.builds[0].done(ToothReportData::empty(services.builds[0].request.label));
    // Export depends on having a finished report, not on that report having slices.
    EXPECT_TRUE(sheet.exportButton().isEnabled());
    EXPECT_EQ(sheet.browser().counterText(), QStringLiteral("0 / 0"));
    EXPECT_FALSE(sheet.browser().previousButton().isEnabled());
    EXPECT_FALSE(sheet.browser().nextButton().isEnabled());
    EXPECT_FALSE(sheet.browser().slider().isEnabled());
    EXPECT_TRUE(sheet.browser().thumbButtons().empty());
}

TEST(ToothReportSheet, RangeSlidersSnapToEvenMillimetresAndRebuildOnRelease)
{
    const std::vector<std::tuple<double, double>> span{{11, 12}, {9, 10}, {2, 4}, {30, 24}, {13.2, 14}};
    // Halfway values go up: 11 gives 12 and 9 gives 10. 13.2 is nearer to 14 than to 12, and 2 and
    // 30 are held to the limits 4 and 24.
    for (const auto& [value, stored] : span)
        EXPECT_EQ(ToothReportSheet::snapEvenMM(value, 4, 24), stored) << value;
    // The value is rounded, 3.5 to 4 and 2.4 to 2, then held between 0 and the last index, so 20
    // of 8 slices gives 7. With no slices the index is 0.
    const std::vector<std::tuple<double, int, int>> slices{{3.5, 8, 4}, {-2, 8, 0}, {20, 8, 7}, {2.4, 8, 2}, {1, 0, 0}};
    for (const auto& [value, count, index] : slices)
        EXPECT_EQ(ToothReportSheet::clampSliceIndex(value, count), index) << value;

    Settings settings;
    Services services;
    ToothReportSheet sheet({0, 0, 0}, services.loader(), services.builder(), {}, settings.defaults);
    sheet.show();
    services.teethDone(teeth::ReportTeeth::empty());
    services.finish(0);
    // The flag tells whether the slider was released. 19.1 snaps to 20, which makes 21 slices, and
    // the caption follows at once even during the drag.
    sheet.setSpanFromSlider(19.1, false);
    EXPECT_EQ(sheet.spanMM(), 20);
    EXPECT_EQ(sheet.rangeCaption(), QStringLiteral("Диапазон · 21 срез"));
    EXPECT_EQ(services.builds.size(), 1u); // dragging costs nothing
    // The release is what asks for a build. The captions for 21, 23 and 25 slices also cover the
    // three Russian plural forms: срез, среза, срезов.
    sheet.setSpanFromSlider(22, true);
    EXPECT_EQ(sheet.rangeCaption(), QStringLiteral("Диапазон · 23 среза"));
    EXPECT_EQ(services.builds.size(), 2u);
    sheet.setSpanFromSlider(24, false);
    EXPECT_EQ(sheet.rangeCaption(), QStringLiteral("Диапазон · 25 срезов"));
}

TEST(ToothReportSheet, OnlyTheLastBuildIsAppliedAndARebuildKeepsTheDepth)
{
    Settings settings;
    Services services;
    ToothReportSheet sheet({0, 0, 0}, services.loader(), services.builder(), {}, settings.defaults);
    sheet.show();
    teeth::ReportTeeth teeth;
    // Both teeth lie far from the crosshair at the origin, so the first report must be the one
    // through the crosshair.
    teeth.frames = {frame(35, {50, 0, 0}, 6, 20), frame(36, {70, 0, 0}, 8, 20)};
    services.teethDone(teeth); // the crosshair is on no tooth
    services.finish(0);
    // The series -5 ... 5 opens at offset 0, so two steps forward reach +2.
    sheet.stepSlice(+1);
    sheet.stepSlice(+1);
    EXPECT_EQ(sheet.currentThumb()->offsetMM, 2);

    // Two quick picks: the first build is cancelled and its late answer dropped.
    sheet.selectTooth(35);
    sheet.selectTooth(36);
    // Build 0 was the crosshair's, 1 is tooth 35's and 2 is tooth 36's.
    ASSERT_EQ(services.builds.size(), 3u);
    EXPECT_TRUE(services.builds[1].cancel->isCancelled());
    EXPECT_FALSE(services.builds[2].cancel->isCancelled());
    EXPECT_TRUE(sheet.building());
    EXPECT_FALSE(sheet.exportButton().isEnabled());
    // The answer arrives although its build was cancelled, so the sheet itself has to recognise
    // and ignore it. Until the right one comes, the old report stays on show.
    services.builds[1].done(Services::answer(services.builds[1].request));
    EXPECT_TRUE(sheet.building()); // still waiting for the second
    EXPECT_EQ(sheet.data()->toothLabel, QStringLiteral("Текущая точка (перекрестие)"));
    services.finish(2);
    EXPECT_EQ(sheet.data()->toothLabel, QStringLiteral("Зуб 36"));
    EXPECT_FALSE(sheet.building());
    EXPECT_EQ(sheet.currentThumb()->offsetMM, 2); // the same depth in the new series
    // A series that misses the depth: the centre slice, else the middle one.
    sheet.chooseSeries(1);
    EXPECT_EQ(sheet.sliceIndex(), 1); // 1, 2, 3 has no centre slice
    EXPECT_EQ(sheet.browser().counterText(), QStringLiteral("2 / 3"));

    // Closing during a build cancels it.
    sheet.rebuild();
    // Holding the token by its shared pointer keeps it readable after the sheet has closed.
    const auto last = services.builds.back().cancel;
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(last->isCancelled());
}

TEST(ToothReportBrowser, StepsAndScrollsWithinTheSeries)
{
    Settings settings;
    Services services;
    ToothReportSheet sheet({0, 0, 0}, services.loader(), services.builder(), {}, settings.defaults);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    services.teethDone(teeth::ReportTeeth::empty());
    // The release at 24 mm starts a second build while the first is still unanswered.
    sheet.setSpanFromSlider(24, true);
    services.finish(1);
    // Had this answer been accepted, its 11 slices would have replaced the 25 of the current span.
    services.builds[0].done(Services::answer(services.builds[0].request)); // stale: dropped
    ToothReportBrowser& browser = sheet.browser();
    ASSERT_EQ(browser.thumbButtons().size(), 25u);
    // Index 12 is offset 0 in -12 ... 12.
    EXPECT_EQ(sheet.sliceIndex(), 12);
    EXPECT_EQ(browser.captionText(), QString()); // the test series has no detail or note
    // The arrows step the slices and are handled at the ends too.
    browser.setFocus();
    QTest::keyClick(&browser, Qt::Key_Right);
    EXPECT_EQ(sheet.sliceIndex(), 13);
    QTest::mouseClick(browser.thumbButtons()[16], Qt::LeftButton);
    EXPECT_EQ(sheet.sliceIndex(), 16);
    QTest::qWait(250); // the strip glides to the thumbnail
    const QScrollBar* bar = browser.strip().horizontalScrollBar();
    EXPECT_EQ(bar->value(), browser.stripTarget());
    const QWidget* thumb = browser.thumbButtons()[16];
    // The thumbnail's position is counted from the start of the strip, so the scroll value is
    // subtracted to get its place in the viewport. One pixel is allowed for rounding to whole
    // pixels.
    EXPECT_NEAR(thumb->geometry().center().x() - bar->value(), browser.strip().viewport()->width() / 2, 1);
    // From slice 16 eight presses reach the last slice, 24; the remaining two must leave it there.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(&browser, Qt::Key_Right);
    QTest::qWait(250);
    EXPECT_EQ(bar->value(), bar->maximum()); // the last thumbnail cannot be centred
    EXPECT_EQ(sheet.sliceIndex(), 24);
    EXPECT_FALSE(browser.nextButton().isEnabled());
    browser.slider().setValue(3.5);
    // The signal is sent by hand so that the sheet's handler surely gets 3.5, which rounds to
    // slice 4.
    emit browser.slider().valueChanged(3.5);
    EXPECT_EQ(sheet.sliceIndex(), 4);
    // A one-slice series: both buttons and the slider off, "1 / 1".
    ToothReportData one;
    one.planes = {series(QStringLiteral("Аксиальные срезы"), {0})};
    sheet.rebuild();
    // The answer goes to the newest build, since the sheet would drop one given to an earlier
    // request.
    services.builds.back().done(one);
    EXPECT_EQ(browser.counterText(), QStringLiteral("1 / 1"));
    EXPECT_FALSE(browser.previousButton().isEnabled());
    EXPECT_FALSE(browser.nextButton().isEnabled());
    EXPECT_FALSE(browser.slider().isEnabled());
    // Left at the first slice must leave the index at 0 and not take it below.
    QTest::keyClick(&browser, Qt::Key_Left);
    EXPECT_EQ(sheet.sliceIndex(), 0);
}

TEST(ToothReportSheet, ExportOpensWithEverySeriesTicked)
{
    Settings settings;
    Services services;
    ToothReportSheet sheet({0, 0, 0}, services.loader(), services.builder(), {}, settings.defaults);
    sheet.show();
    services.teethDone(teeth::ReportTeeth::empty());
    sheet.openExport(); // no report yet: nothing
    EXPECT_FALSE(sheet.showsPDF());
    services.finish(0);
    QTest::mouseClick(&sheet.exportButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet.showsPDF());
    EXPECT_EQ(sheet.pdfSheet()->included().size(), 2u);
    // Dismissing the export sheet returns to the report with its chosen series unchanged.
    sheet.pdfSheet()->reject();
    EXPECT_FALSE(sheet.showsPDF());
    EXPECT_EQ(sheet.seriesIndex(), 0);
}

/// The sheet laid out as on a 1280 x 720 laptop: nothing of its content may be squeezed
/// below the room it needs (the layout would then cut its bottom rows off).
void expectFitsALaptop(QDialog& sheet, QSize wanted)
{
    // The helper returns void because ASSERT_TRUE leaves the function with a plain return. Of the
    // 720 px of height, 680 remain for a sheet.
    const QSize laptop = sheetparts::sheetSize(wanted, QSize(1280, 720));
    sheet.setFixedSize(laptop);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Lets pending layout work finish, so the sizes read below are the final ones.
    QApplication::processEvents();
    const QSize needed = sheet.layout()->minimumSize();
    EXPECT_LE(needed.height(), laptop.height()) << sheet.windowTitle().toStdString();
    EXPECT_LE(needed.width(), laptop.width()) << sheet.windowTitle().toStdString();
    // Direct children only: geometry() is relative to the parent, so for deeper widgets it could
    // not be compared with the sheet's own rectangle.
    for (const QWidget* child : sheet.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible()) {
            EXPECT_TRUE(sheet.rect().contains(child->geometry())) << sheet.windowTitle().toStdString();
        }
}

TEST(ReportSheets, FitTheScreenLessItsTitleBar)
{
    const struct {
        QSize wanted;
        QSize available;
        QSize size;
    } cases[] = {
        {{1000, 760}, {1920, 1040}, {1000, 760}}, {{1000, 760}, {1280, 720}, {1000, 680}},
        {{940, 720}, {1280, 688}, {940, 648}},    {{960, 740}, {900, 600}, {960, 560}},
        {{940, 720}, {0, 0}, {940, 720}},
    };
    // The height is held to the available height less 40: 720 gives 680, and 688 gives 648. The
    // width is kept even where the screen is narrower, as 960 on 900 shows, and an available size
    // of 0 x 0 leaves the wanted size as it is.
    for (const auto& c : cases)
        EXPECT_EQ(sheetparts::sheetSize(c.wanted, c.available), c.size) << c.available.height();

    Settings settings;
    Services services;
    {
        ToothReportSheet sheet({0, 0, 0}, services.loader(), services.builder(), {}, settings.defaults);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        services.teethDone(teeth::ReportTeeth::empty());
        ASSERT_EQ(services.builds.size(), 1u);
        // The report has to be in place first, so that the sheet is measured with its series and
        // thumbnails rather than in its waiting state.
        services.finish(0);
        expectFitsALaptop(sheet, {1000, 760});
    }
    {
        ToothReportPDFSheet sheet(threeSeries(), settings.defaults);
        expectFitsALaptop(sheet, {960, 740});
    }
    {
        // Thirty teeth, two implants and a measurement fill the sheet's lists, which an empty
        // report would leave short.
        ReportSheet sheet(test::sampleReport(30, 2, true), settings.defaults);
        expectFitsALaptop(sheet, {940, 720});
    }
}

} // namespace
} // namespace quor::report
