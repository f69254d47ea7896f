// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ToothReportBuilder.h"
#include "report/ToothReportData.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

namespace quor::report {
namespace {

using core::Vec3;

// Checks how a tooth report is computed: the offsets and directions of its slices, its texts and
// the build that assembles them on the event loop. FakeSlices takes the place of the scan; it
// records the slices asked for and answers small images. Tests of a report's content run the build
// to its end with builtReport, while tests of turns and cancelling call ToothReportBuilder::start
// themselves and process events by hand. The cases about a tooth start from lowerMolar and alter
// it.
std::vector<double> range(int from, int to)
{
    std::vector<double> values;
    for (int v = from; v <= to; ++v)
        values.push_back(v);
    return values;
}

TEST(ToothSliceSeries, OffsetsRunInWholeMillimetresOverTheHalfSpan)
{
    // A fractional half-span is not symmetric: 2.5 runs from -3 to 2, six slices, as the lower end
    // is rounded outwards and the upper one is not passed. Whole half-spans are symmetric.
    const std::vector<std::pair<double, std::vector<double>>> cases{
        {1, range(-1, 1)}, {3, range(-3, 3)}, {2.5, range(-3, 2)}, {5, range(-5, 5)}, {10.5, range(-11, 10)}};
    for (const auto& [half, expected] : cases)
        EXPECT_EQ(ToothSliceSeries::offsets(half), expected) << half;
    // Planes are numbered from 0 to 2; a number beyond that gives no plane.
    EXPECT_FALSE(anatomicalPlane(3));
    EXPECT_EQ(anatomicalPlane(2), AnatomicalPlane::sagittal);
}

// A lower tooth that stands upright: the axis towards the crown points up, and the three
// directions are at right angles to one another. The 4.5 mm width is small enough to bring in the
// lower limit of the locator's mark.
teeth::ToothFrame lowerMolar()
{
    teeth::ToothFrame frame;
    frame.fdi = 36;
    frame.center = {20, 10, 0};
    frame.axis = {0, 0, 1};
    frame.mesiodistal = {0, 1, 0}; // along the front-back axis: a molar
    frame.buccolingual = {1, 0, 0};
    frame.lengthMM = 21;
    frame.widthMM = 4.5;
    frame.archFromNeighbours = true;
    frame.buccalKnown = true;
    return frame;
}

TEST(ToothSliceSeries, AToothGivesItsThreeSeriesWithTheCrownUpInTheLongitudinalOnes)
{
    const teeth::ToothFrame frame = lowerMolar();
    // The arguments after the frame are the span along the tooth, 4 mm, and the direction that
    // counts as up.
    const auto series = ToothSliceSeries::forFrame(frame, 4, {0, 0, 1});
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[0].kind, ToothSliceSeries::Kind::across);
    EXPECT_EQ(series[0].n, frame.axis); // positive towards the crown
    EXPECT_EQ(series[0].v, frame.buccolingual);
    // The slices across the tooth follow its length, not the span: half of 21 is 10.5, rounded to
    // 11 before the offsets are made, so this range is symmetric.
    EXPECT_EQ(series[0].offsetsMM, range(-11, 11)); // nint(10.5) = 11
    EXPECT_EQ(series[1].kind, ToothSliceSeries::Kind::buccolingual);
    EXPECT_EQ(series[1].n, frame.mesiodistal);
    // `v` runs down the image. Pointing it away from up puts the crown of a lower tooth at the
    // top.
    EXPECT_EQ(series[1].v, (Vec3{0, 0, -1})); // lower tooth: down is against its axis
    EXPECT_EQ(series[1].offsetsMM, range(-2, 2));
    EXPECT_EQ(series[2].n, frame.buccolingual);
    // `u` follows from the other two: (0, 0, -1) x (1, 0, 0) = (0, -1, 0).
    EXPECT_EQ(series[2].u, (Vec3{0, 0, -1}).cross(frame.buccolingual));
    // An upper tooth's axis points down already; a 3 mm tooth still gets -2 ... 2.
    teeth::ToothFrame upper = frame;
    upper.axis = {0, 0, -1};
    upper.lengthMM = 3;
    const auto upperSeries = ToothSliceSeries::forFrame(upper, 1, {0, 0, 1});
    // The axis points down already, so it is taken as `v` without a change of sign.
    EXPECT_EQ(upperSeries[1].v, upper.axis);
    // Half of 3 mm is 1.5 and rounds to 2. The 1 mm span below is likewise widened to -1 ... 1.
    EXPECT_EQ(upperSeries[0].offsetsMM, range(-2, 2));
    EXPECT_EQ(upperSeries[1].offsetsMM, range(-1, 1));
}

TEST(ToothReportText, LabelsDatesAndLines)
{
    // The label is rounded to whole millimetres and the sign is chosen afterwards, so -0.4 reads
    // "0 мм" without a minus. 0.5 goes away from zero to +1.
    EXPECT_EQ(ToothReportText::offsetLabel(0.4), QStringLiteral("0 мм"));
    EXPECT_EQ(ToothReportText::offsetLabel(-0.4), QStringLiteral("0 мм"));
    EXPECT_EQ(ToothReportText::offsetLabel(0.5), QStringLiteral("+1 мм"));
    EXPECT_EQ(ToothReportText::offsetLabel(-2.6), QStringLiteral("\u22123 мм"));
    // A missing date and an empty one both read as a dash.
    EXPECT_EQ(ToothReportText::studyDate(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(ToothReportText::studyDate(QString()), QStringLiteral("—"));
    EXPECT_EQ(ToothReportText::studyDate(QStringLiteral("20240305")), QStringLiteral("2024-03-05"));
    EXPECT_EQ(ToothReportText::studyDate(QStringLiteral("05.03.2024")), QStringLiteral("0503-20-24"));
    // A text that does not hold eight digits is returned as it came.
    EXPECT_EQ(ToothReportText::studyDate(QStringLiteral("2024-3-5")), QStringLiteral("2024-3-5"));
    EXPECT_EQ(ToothReportText::patientLine({}, {}, std::nullopt), QStringLiteral("— · ID — · —"));
    // The name is not trimmed: two blanks from it and one from the separator make the three at the
    // start.
    EXPECT_EQ(ToothReportText::patientLine(QStringLiteral("  "), QStringLiteral("P1"), QStringLiteral("20240305")),
              QStringLiteral("   · ID P1 · 2024-03-05"));
}

/// A slice source that records what it was asked and answers a small image, or
/// nothing when `fails`.
struct FakeSlices {
    // The arguments of one request, kept so that tests can check where the builder cut and at what
    // scale.
    struct Call {
        planning::PlaneAxes axes;
        Vec3 center;
        int side = 0;
        double pixelMM = 0;
    };
    // Shared with the functions source() hands out, so a test reads here what the builder's copy
    // records, and the list lives on even if this object is gone.
    std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();
    bool fails = false;

    ToothReportSource source() const
    {
        ToothReportSource source;
        source.patientLine = QStringLiteral("Иванова · ID 7 · 2024-03-05");
        source.seriesShortID = QStringLiteral("ABCDEFGH");
        source.warnings = {{QStringLiteral("orientation-unconfirmed"), QStringLiteral("Ориентация"),
                            ReportData::Warning::Severity::warning}};
        // The last vector of each plane is its normal, along which the slices are stepped: z for
        // axial, y for coronal, x for sagittal.
        source.planes[0] = {{}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        source.planes[1] = {{}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
        source.planes[2] = {{}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}};
        // `fails` is copied at this point, so it has to be set before source() is called.
        source.slice = [calls = calls, fails = fails](const planning::PlaneAxes& axes, const Vec3& center, int side,
                                                      double pixelMM) -> std::optional<QImage> {
            // Recorded before the failure check, so slices that fail are counted too.
            calls->push_back({axes, center, side, pixelMM});
            if (fails)
                return std::nullopt;
            QImage image(8, 8, QImage::Format_Grayscale8);
            // The grey is the number of the call, 1 for the first, so an image can be traced back
            // to the request that made it.
            image.fill(static_cast<int>(calls->size() % 256));
            return image;
        };
        return source;
    }
};

/// The report as the workspace gets it: the build started as the screen starts it, its
/// event loop run until the report comes (none when it has not come within a minute).
std::optional<ToothReportData> builtReport(ToothReportRequest request, ToothReportSource source)
{
    QObject context;
    QEventLoop loop;
    std::optional<ToothReportData> result;
    // start() returns before any slice is made, and the report arrives from inside loop.exec().
    // The callback may therefore refer to local variables, and its quit() finds the loop running.
    ToothReportBuilder::start(&context, std::move(request), std::move(source), std::make_shared<ToothReportCancel>(),
                              [&](ToothReportData data) {
                                  result = std::move(data);
                                  loop.quit();
                              });
    // Ends the wait if no report comes, so a stuck build makes the caller's assertion fail instead
    // of hanging the run.
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

TEST(ToothReportBuilder, ThroughTheCrosshairTheThreePlanesAreSteppedAlongTheirNormals)
{
    FakeSlices slices;
    // A point, its label, a span of 5 mm, a window of 40 mm and no tooth.
    ToothReportRequest request{{10, 20, 30}, ToothReportText::crosshairLabel(), 5, 40, std::nullopt};
    const auto built = builtReport(request, slices.source());
    ASSERT_TRUE(built);
    const ToothReportData& data = *built;
    // Half of 5 is 2.5, which gives -3 ... 2, six slices in each plane.
    EXPECT_EQ(data.paramsLine, QStringLiteral("шаг 1 мм · окно 40 мм · 6 срезов/проекция"));
    EXPECT_EQ(data.toothLabel, QStringLiteral("Текущая точка (перекрестие)"));
    EXPECT_EQ(data.methodNotes, QStringList{QStringLiteral("Срезы проходят через перекрестие по трём плоскостям MPR.")});
    EXPECT_EQ(data.patientLine, QStringLiteral("Иванова · ID 7 · 2024-03-05"));
    EXPECT_EQ(data.seriesShortID, QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(data.warnings.size(), 1u);
    ASSERT_EQ(data.planes.size(), 3u);
    const QStringList names{QStringLiteral("Аксиальные срезы"), QStringLiteral("Корональные срезы"),
                            QStringLiteral("Сагиттальные срезы")};
    const std::vector<QColor> accents{{140, 191, 255}, {153, 242, 153}, {255, 140, 140}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(data.planes[i].name, names[static_cast<int>(i)]);
        EXPECT_EQ(data.planes[i].accent, accents[i]);
        // Without a tooth there is no axis to describe and no crown or cheek side to explain the
        // sign by.
        EXPECT_FALSE(data.planes[i].detail);
        EXPECT_FALSE(data.planes[i].offsetNote);
        ASSERT_EQ(data.planes[i].thumbs.size(), 6u);
        EXPECT_EQ(data.planes[i].thumbs.front().offsetMM, -3);
        EXPECT_EQ(data.planes[i].thumbs.front().offsetLabel, QStringLiteral("\u22123 мм"));
    }
    // 3 planes of 6 slices and nothing more: the locator reuses an axial slice instead of asking
    // for its own.
    ASSERT_EQ(slices.calls->size(), 18u);
    // The coronal slice of offset -3 lies 3 mm against the coronal normal (0, 1, 0).
    const auto& coronal = (*slices.calls)[6];
    EXPECT_EQ(coronal.center, (Vec3{10, 17, 30}));
    EXPECT_EQ(coronal.side, 512);
    EXPECT_DOUBLE_EQ(coronal.pixelMM, 40.0 / 512);
    // The locator is the axial slice at offset 0 (the fourth axial call).
    ASSERT_TRUE(data.overview);
    EXPECT_EQ(data.overview->pixelColor(0, 0), data.planes[0].thumbs[3].image.pixelColor(0, 0));
    // With the field and the mark at 0, no tooth is marked on this locator.
    EXPECT_EQ(data.overviewFovMM, 0);
    EXPECT_EQ(data.overviewMarkMM, 0);
}

TEST(ToothReportBuilder, SlicesThatCannotBeMadeLeaveEmptySeriesAndFullTexts)
{
    FakeSlices slices;
    slices.fails = true;
    ToothReportRequest request{{}, ToothReportText::crosshairLabel(), 0, 12, std::nullopt};
    const auto built = builtReport(request, slices.source());
    ASSERT_TRUE(built);
    const ToothReportData& data = *built;
    EXPECT_EQ(slices.calls->size(), 9u); // span 0 still gives -1, 0, 1
    EXPECT_DOUBLE_EQ(slices.calls->front().pixelMM, 0.05); // 12 mm over 512 px is below the floor
    ASSERT_EQ(data.planes.size(), 3u);
    // A slice that could not be made is left out of its series, but the series itself stays in the
    // report.
    for (const auto& series : data.planes)
        EXPECT_TRUE(series.thumbs.empty());
    EXPECT_FALSE(data.overview);
    // The text states the slices asked for, 3 to a plane, not the ones that were made.
    EXPECT_EQ(data.paramsLine, QStringLiteral("шаг 1 мм · окно 12 мм · 3 срезов/проекция"));
    EXPECT_EQ(data.methodNotes.size(), 1);
}

TEST(ToothReportBuilder, AlongAToothTheSeriesAreNamedAfterTheNearestPlaneAndSorted)
{
    struct Case {
        const char* what;
        Vec3 mesiodistal;
        int fdi;
        bool archFromNeighbours;
        bool buccalKnown;
        QStringList order;
        QString buccolingualNote;
        QString mesiodistalNote;
    };
    // The rows vary the three things the notes depend on: the quadrant, whether neighbours gave
    // the direction of the arch and whether the cheek side is known. The same direction (1, 0, 0)
    // is explained as mesial in quadrant 1, but as the patient's left when there are no
    // neighbours.
    const std::vector<Case> cases{
        {"molar, quadrant 3", {0, 1, 0}, 36, true, true,
         {QStringLiteral("Аксиальные срезы"), QStringLiteral("Корональные срезы"), QStringLiteral("Сагиттальные срезы")},
         QStringLiteral("+ — дистально, − — мезиально"), QStringLiteral("+ — к щеке / губе, − — к языку / нёбу")},
        {"incisor, quadrant 1", {1, 0, 0}, 11, true, false,
         {QStringLiteral("Аксиальные срезы"), QStringLiteral("Корональные срезы"), QStringLiteral("Сагиттальные срезы")},
         QStringLiteral("+ — мезиально, − — дистально"), QStringLiteral("сторона щека / язык не определена")},
        {"no neighbours", {1, 0, 0}, 41, false, false,
         {QStringLiteral("Аксиальные срезы"), QStringLiteral("Корональные срезы"), QStringLiteral("Сагиттальные срезы")},
         QStringLiteral("+ — к левой стороне пациента"), QStringLiteral("сторона щека / язык не определена")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        teeth::ToothFrame frame = lowerMolar();
        frame.fdi = c.fdi;
        frame.mesiodistal = c.mesiodistal;
        // Keeps the frame at right angles after the change: (0, 0, 1) x (1, 0, 0) = (0, 1, 0) for
        // the incisor.
        frame.buccolingual = frame.axis.cross(c.mesiodistal);
        frame.archFromNeighbours = c.archFromNeighbours;
        frame.buccalKnown = c.buccalKnown;
        FakeSlices slices;
        const auto built = builtReport({{}, ToothReportText::toothLabel(c.fdi), 10, 30, frame}, slices.source());
        ASSERT_TRUE(built);
        const ToothReportData& data = *built;
        ASSERT_EQ(data.planes.size(), 3u);
        QStringList names;
        for (const auto& series : data.planes)
            names << series.name;
        EXPECT_EQ(names, c.order);
        // For the molar the bucco-lingual series is the coronal one; for the incisor the sagittal.
        const bool molar = c.mesiodistal.y != 0;
        const auto& buccolingual = data.planes[molar ? 1 : 2];
        const auto& mesiodistal = data.planes[molar ? 2 : 1];
        EXPECT_EQ(buccolingual.detail, QStringLiteral("щёчно-язычные, вдоль оси зуба"));
        EXPECT_EQ(buccolingual.offsetNote, c.buccolingualNote);
        EXPECT_EQ(mesiodistal.detail, QStringLiteral("мезиодистальные, вдоль оси зуба"));
        EXPECT_EQ(mesiodistal.offsetNote, c.mesiodistalNote);
        EXPECT_EQ(data.planes[0].offsetNote, QStringLiteral("+ — к коронке, − — к верхушке корня"));
        for (const auto& series : data.planes)
            EXPECT_EQ(series.accent, QColor(79, 156, 255));
        // The 21 mm length gives -11 ... 11 across the axis, 23 slices, while the span of 10 gives
        // 11 in each series along it.
        EXPECT_EQ(data.planes[0].thumbs.size(), 23u);
        EXPECT_EQ(data.paramsLine, QStringLiteral("шаг 1 мм · окно 30 мм · поперёк оси 23 срезов · вдоль оси по 11"));
        // Without neighbours the report has a second note on the method; the first one, which
        // states the tooth's length, is there in both cases.
        EXPECT_EQ(data.methodNotes.size(), c.archFromNeighbours ? 1 : 2);
        EXPECT_TRUE(data.methodNotes.front().contains(QStringLiteral("≈ 21 мм")));
        // The locator: the workspace's axial plane through the tooth centre, 300 px over 60 mm.
        const auto& overview = slices.calls->back();
        EXPECT_EQ(overview.side, 300);
        EXPECT_DOUBLE_EQ(overview.pixelMM, 0.2);
        EXPECT_EQ(overview.center, frame.center);
        EXPECT_EQ(overview.axes.n, (Vec3{0, 0, 1}));
        EXPECT_EQ(data.overviewFovMM, 60);
        EXPECT_EQ(data.overviewMarkMM, 6); // 4.5 mm wide: at least 6
    }
}

TEST(ToothReportBuilder, RunsOneSlicePerTurnAndStopsWhenCancelledOrItsWorkspaceGoes)
{
    const ToothReportRequest request{{}, ToothReportText::crosshairLabel(), 10, 36, std::nullopt};
    // Processes events until the condition holds, for at most 5 seconds. It does not report a
    // timeout, so the checks after it have to notice that the awaited state was not reached.
    const auto runUntil = [](const std::function<bool()>& finished) {
        QElapsedTimer timer;
        timer.start();
        while (!finished() && timer.elapsed() < 5000)
            QCoreApplication::processEvents();
    };
    {
        FakeSlices slices;
        QObject context;
        std::optional<ToothReportData> result;
        ToothReportBuilder::start(&context, request, slices.source(), std::make_shared<ToothReportCancel>(),
                                  [&](ToothReportData data) { result = std::move(data); });
        EXPECT_TRUE(slices.calls->empty()); // nothing before the event loop runs
        QCoreApplication::processEvents();
        // One round of events may make a slice or two but must not run the whole build, so that
        // the screen stays responsive.
        EXPECT_LE(slices.calls->size(), 2u);
        runUntil([&] { return result.has_value(); });
        ASSERT_TRUE(result);
        // Three planes of 11 slices for a span of 10; the locator adds no call.
        EXPECT_EQ(slices.calls->size(), 33u);
    }
    {
        FakeSlices slices;
        QObject context;
        auto cancel = std::make_shared<ToothReportCancel>();
        bool called = false;
        ToothReportBuilder::start(&context, request, slices.source(), cancel, [&](ToothReportData) { called = true; });
        // Waits until the build is truly under way, so the cancel falls in the middle of it.
        runUntil([&] { return slices.calls->size() >= 3; });
        cancel->cancel();
        const std::size_t rendered = slices.calls->size();
        // The count is taken right after the cancel, and fifty rounds of events give any turn
        // still queued the chance to run. Neither a further slice nor a callback may follow.
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(slices.calls->size(), rendered);
        EXPECT_FALSE(called);
    }
    {
        FakeSlices slices;
        QObject context;
        bool valid = true;
        bool called = false;
        ToothReportSource source = slices.source();
        source.stillValid = [&] { return valid; };
        // No cancel token is passed here, so `stillValid` is what has to stop the build. It refers
        // to the local flag, which lets the test change the answer half-way.
        ToothReportBuilder::start(&context, request, source, nullptr, [&](ToothReportData) { called = true; });
        runUntil([&] { return slices.calls->size() >= 2; });
        valid = false; // the workspace moved to another series
        const std::size_t rendered = slices.calls->size();
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(slices.calls->size(), rendered);
        EXPECT_FALSE(called);
    }
    {
        FakeSlices slices;
        // Held by pointer so that the test can destroy it while the build is running, which must
        // end the build without a callback.
        auto context = std::make_unique<QObject>();
        bool called = false;
        ToothReportBuilder::start(context.get(), request, slices.source(), nullptr, [&](ToothReportData) { called = true; });
        runUntil([&] { return slices.calls->size() >= 2; });
        context.reset(); // the workspace is gone
        const std::size_t rendered = slices.calls->size();
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(slices.calls->size(), rendered);
        EXPECT_FALSE(called);
    }
}

TEST(ToothReportBuilder, AConcurrentSourceGetsEvenTurnsOfAFewSlicesForEachProcessor)
{
    const std::size_t most = ToothReportBuilder::mostSlicesPerTurn();
    EXPECT_GE(most, 4u);
    // A source that is not concurrent gets one slice a turn, however many there are. One job or
    // none also gives 1, so the result can always be divided by.
    EXPECT_EQ(ToothReportBuilder::slicesPerTurn(33, false), 1u);
    EXPECT_EQ(ToothReportBuilder::slicesPerTurn(1, true), 1u);
    EXPECT_EQ(ToothReportBuilder::slicesPerTurn(0, true), 1u);
    // The counts lie on both sides of the bound, where an uneven split would show.
    for (const std::size_t jobs : {std::size_t{2}, std::size_t{33}, most, most + 1, 3 * most + 2}) {
        const std::size_t perTurn = ToothReportBuilder::slicesPerTurn(jobs, true);
        const std::size_t turns = (jobs + perTurn - 1) / perTurn;
        SCOPED_TRACE(testing::Message() << jobs << " jobs, " << perTurn << " a turn");
        EXPECT_LE(perTurn, most);
        EXPECT_GT(perTurn, 1u);
        // As few turns as the bound allows, and the last no more than one slice short of the others.
        EXPECT_EQ(turns, (jobs + most - 1) / most);
        // The slices missing from a full last turn must number fewer than the turns. With a bound
        // of 4 and 5 jobs, two turns of 3 lack 1 slice, which passes; turns of 4 would lack 3,
        // which does not.
        EXPECT_LE(turns * perTurn - jobs, turns - 1);
    }
}

TEST(ToothReportBuilder, AConcurrentSourceMakesEvenTurnsOfSlicesAndTheSameReport)
{
    const ToothReportRequest request{{}, ToothReportText::crosshairLabel(), 10, 36, std::nullopt};
    // Each image tells its slice by its centre (the series' normal times the offset), so a
    // slice placed under another's offset shows.
    const auto shade = [](const Vec3& center) { return static_cast<int>(std::lround(center.x * 7 + center.y * 11 + center.z * 13)) & 255; };
    const auto source = [&](bool concurrent, const std::shared_ptr<std::atomic<int>>& calls) {
        ToothReportSource s = FakeSlices{}.source();
        s.concurrent = concurrent;
        s.slice = [calls, shade](const planning::PlaneAxes&, const Vec3& center, int, double) -> std::optional<QImage> {
            // The counter is atomic because a concurrent source may be called from several threads
            // at once. It is shared, so it lasts as long as any copy of the function.
            ++*calls;
            QImage image(4, 4, QImage::Format_Grayscale8);
            image.fill(static_cast<uint>(shade(center)));
            return image;
        };
        return s;
    };
    std::vector<ToothReportData> reports;
    // The slices made one by one come first, so reports[0] is the yardstick for the concurrent
    // build in reports[1].
    for (const bool concurrent : {false, true}) {
        SCOPED_TRACE(concurrent);
        const auto calls = std::make_shared<std::atomic<int>>(0);
        QObject context;
        std::optional<ToothReportData> result;
        ToothReportBuilder::start(&context, request, source(concurrent, calls), std::make_shared<ToothReportCancel>(),
                                  [&](ToothReportData data) { result = std::move(data); });
        QCoreApplication::processEvents();
        // Whole turns of slices made together, or one slice a turn.
        const auto perTurn = static_cast<int>(ToothReportBuilder::slicesPerTurn(33, concurrent));
        EXPECT_EQ(perTurn > 1, concurrent);
        // A single round of events must have made at least one full turn and at most two.
        EXPECT_GE(*calls, perTurn);
        EXPECT_LE(*calls, 2 * perTurn);
        // A count between turns would mean that part of a turn was still running when control came
        // back. 33 is allowed because the last turn may be smaller.
        EXPECT_TRUE(*calls % perTurn == 0 || *calls == 33) << *calls;
        QElapsedTimer timer;
        timer.start();
        while (!result && timer.elapsed() < 5000)
            QCoreApplication::processEvents();
        ASSERT_TRUE(result);
        EXPECT_EQ(*calls, 33);
        ASSERT_EQ(result->planes.size(), 3u);
        // In the order of the planes in FakeSlices::source(): axial, coronal, sagittal.
        const std::array<Vec3, 3> normals{Vec3{0, 0, 1}, Vec3{0, 1, 0}, Vec3{1, 0, 0}};
        for (std::size_t p = 0; p < 3; ++p) {
            ASSERT_EQ(result->planes[p].thumbs.size(), 11u);
            for (std::size_t t = 0; t < 11; ++t) {
                const auto& thumb = result->planes[p].thumbs[t];
                EXPECT_EQ(thumb.offsetMM, -5.0 + static_cast<double>(t)) << p << " " << t;
                // The expected shade is worked out anew from the plane and the offset. The
                // request's centre is the origin, so normal times offset is the whole position of
                // the slice.
                EXPECT_EQ(qGray(thumb.image.pixel(0, 0)), shade(normals[p] * thumb.offsetMM)) << p << " " << t;
            }
        }
        reports.push_back(std::move(*result));
    }
    // The way the work is divided must not show in the report: images, locator and parameter line
    // are the same in both.
    for (std::size_t p = 0; p < 3; ++p)
        for (std::size_t t = 0; t < 11; ++t)
            EXPECT_EQ(reports[0].planes[p].thumbs[t].image, reports[1].planes[p].thumbs[t].image) << p << " " << t;
    EXPECT_EQ(reports[0].overview, reports[1].overview);
    EXPECT_EQ(reports[0].paramsLine, reports[1].paramsLine);
}

} // namespace
} // namespace quor::report
