// SPDX-License-Identifier: LicenseRef-Quor
#include "pano/PanoMarkup.h"
#include "planning/MeasurementsStore.h"
#include "planning/PersistenceNotices.h"
#include "planning/SessionSnapshot.h"

#include "support/TempDir.h"

#include <QtGui/QUndoStack>

#include <gtest/gtest.h>

namespace quor::pano {
namespace {

using Entry = planning::StoredSeriesMeasurements::CrossSectionEntry;
using planning::Measurement;
using planning::MeasurementTool;

// The plane stands across the x axis at the given x, so the distance between two of these planes
// is simply the difference of their arguments.
PanoSectionPlane planeAt(double x)
{
    return {{x, 0, 30}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}};
}

// The in-plane points and the world points describe the same length, with u running along +y. The
// world points stay at x = 0 whatever plane the ruler is added to; the plane passed with it
// decides its section.
Measurement ruler(double length)
{
    Measurement m;
    m.id = core::Uuid::random();
    m.tool = MeasurementTool::distance;
    m.points = {{0, 0}, {length, 0}};
    m.worldPoints = std::vector<core::Vec3>{{0, 0, 30}, {0, length, 30}};
    return m;
}

/// A markup over a real annotation store in a fresh folder, with an undo stack and a
/// count of the writes and restores.
class PanoMarkupTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the snapshot exists before the store. That works
    // because its callback captures the fixture and looks up the store when it is called, which
    // must not happen before the store is built.
    PanoMarkupTest()
        : snapshot([this](const std::string& uid) { return store.fileURL(uid); }),
          store(folder.path(), snapshot, notices),
          markup("1.2.3", [this](const std::string& uid, std::vector<Entry> entries,
                                 const std::vector<std::vector<double>>& curve) {
              // Every save passes through here, which lets the tests check that an operation
              // without effect also writes nothing.
              ++writes;
              return store.savePanoramaMarkup(uid, std::move(entries), curve).written;
          })
    {
        store.load("1.2.3");
        markup.onRestored = [this](bool curveChanged) { restores.push_back(curveChanged); };
    }

    // Reads the record through the store, so the checks see what was saved and not the markup's
    // own state.
    planning::StoredSeriesMeasurements stored() { return store.load("1.2.3"); }

    quor::test::TempDir folder;
    planning::PersistenceNotices notices;
    planning::SessionSnapshot snapshot;
    planning::MeasurementsStore store;
    PanoMarkup markup;
    QUndoStack undo;
    int writes = 0;
    // One entry per restore, true when the curve was among the things restored. Undo and redo add
    // entries; the edits themselves do not.
    std::vector<bool> restores;
};

TEST_F(PanoMarkupTest, MeasurementsJoinTheSectionOnTheirPlaneAndUndoAsOneStep)
{
    markup.addMeasurement(ruler(5), planeAt(10), 100, &undo, 0.45);
    // 10.3 is within 0.45 of 10, so the ruler joins the existing section, which keeps its first
    // plane and its key 100. The plane at 2 is too far away and opens a new section.
    markup.addMeasurement(ruler(6), planeAt(10.3), 103, &undo, 0.45); // same plane, other key
    markup.addMeasurement(ruler(7), planeAt(2), 20, &undo, 0.45);
    ASSERT_EQ(2u, markup.sections().size());
    // In memory the sections stay in the order they were added, unlike in the file below.
    EXPECT_EQ(100, markup.sections()[0].arcKey);
    EXPECT_EQ(2u, markup.sections()[0].measurements.size());
    EXPECT_EQ(planeAt(10), markup.sections()[0].plane);
    EXPECT_EQ(QStringLiteral("Измерение на срезе"), undo.undoText());

    const auto file = stored().crossSections;
    ASSERT_EQ(2u, file.size());
    EXPECT_EQ(20, file[0].arcKey) << "written in ascending arc key order";
    EXPECT_EQ(100, file[1].arcKey);
    EXPECT_EQ(12u, file[1].plane->size());

    // Each ruler is a step of its own, so one undo takes back the last ruler alone, together with
    // the section it had opened.
    undo.undo();
    ASSERT_EQ(1u, markup.sections().size()) << "the third ruler and its section are gone";
    EXPECT_EQ(2u, markup.sections()[0].measurements.size());
    EXPECT_EQ(std::vector<bool>{false}, restores);
    EXPECT_EQ(1u, stored().crossSections.size());
    undo.redo();
    EXPECT_EQ(2u, stored().crossSections.size());
    EXPECT_EQ((std::vector<bool>{false, false}), restores);
}

TEST_F(PanoMarkupTest, RemovingTakesTheNewestOfTheLastSectionOnThePlane)
{
    // Without an undo stack the ruler is still added and saved, but leaves no step to take back.
    markup.addMeasurement(ruler(5), planeAt(10), 100, nullptr, 0.45);
    // A second section on the same plane can only come from the file: two entries.
    planning::StoredSeriesMeasurements record = stored();
    record.crossSections.push_back(record.crossSections[0]);
    // The length 9 tells the copy from the original with its 5, so the checks can see which one
    // was removed.
    record.crossSections[1].measurements[0].points[1].x = 9;
    markup.loadSections(record);
    ASSERT_EQ(2u, markup.sections().size());

    const int before = writes;
    EXPECT_FALSE(markup.removeLastMeasurement(planeAt(40), &undo, 0.45));
    EXPECT_EQ(before, writes) << "no match writes nothing";
    EXPECT_EQ(0, undo.count());

    // Both sections lie on the plane and the search takes the later one. Its single ruler leaves
    // it empty, so the section goes too, and undo has to bring it back at the same position.
    ASSERT_TRUE(markup.removeLastMeasurement(planeAt(10), &undo, 0.45));
    ASSERT_EQ(1u, markup.sections().size()) << "the emptied later section is removed";
    EXPECT_EQ(5, markup.sections()[0].measurements[0].points[1].x);
    EXPECT_EQ(QStringLiteral("Удалить измерение"), undo.undoText());
    undo.undo();
    ASSERT_EQ(2u, markup.sections().size());
    EXPECT_EQ(9, markup.sections()[1].measurements[0].points[1].x);
    EXPECT_EQ(2u, stored().crossSections.size());
}

TEST_F(PanoMarkupTest, CurveDragIsOneStepAndAnUnmovedDragNone)
{
    markup.setCurve({{{0, 0}, {10, 0}}});
    // Setting the curve neither saves nor records a step. The drag remembers the curve at its
    // start, and ending it compares, saves and pushes a single step.
    markup.beginCurveDrag();
    markup.setCurve({{{0, 0}, {10, 5}}});
    markup.beginCurveDrag(); // keeps the first snapshot
    markup.setCurve({{{0, 0}, {10, 8}}});
    markup.endCurveDrag(&undo);
    EXPECT_EQ(1, undo.count());
    EXPECT_EQ(QStringLiteral("Изменить кривую"), undo.undoText());
    EXPECT_EQ((std::vector<std::vector<double>>{{0, 0}, {10, 8}}), stored().panoramaCurve);

    const int before = writes;
    markup.beginCurveDrag();
    markup.setCurve({{{0, 0}, {11, 8}}});
    markup.setCurve({{{0, 0}, {10, 8}}});
    markup.endCurveDrag(&undo);
    EXPECT_EQ(1, undo.count()) << "a drag that ends where it began";
    EXPECT_EQ(before, writes);

    undo.undo();
    // The undo returns to the curve before the first begin call. Had the second call taken a new
    // snapshot, this would be (10, 5).
    EXPECT_EQ((std::vector<core::Vec2>{{0, 0}, {10, 0}}), markup.curve().controlPoints);
    EXPECT_EQ(std::vector<bool>{true}, restores);
    EXPECT_EQ((std::vector<std::vector<double>>{{0, 0}, {10, 0}}), stored().panoramaCurve);
}

TEST_F(PanoMarkupTest, ReplaceCurveStepsOnlyOnChangeAndShortCurvesKeepTheStoredOne)
{
    markup.replaceCurve({{{0, 0}, {10, 0}}}, QStringLiteral("Авто-кривая"), &undo);
    EXPECT_EQ(QStringLiteral("Авто-кривая"), undo.undoText());
    const int before = writes;
    // An equal curve is recognised and skipped, so repeating the same result adds neither a write
    // nor an undo step.
    markup.replaceCurve({{{0, 0}, {10, 0}}}, QStringLiteral("Авто-кривая"), &undo);
    EXPECT_EQ(before, writes);
    EXPECT_EQ(1, undo.count());

    // One point is not enough to be stored as a curve, so the file keeps the earlier one instead
    // of losing it.
    markup.replaceCurve({{{3, 3}}}, QStringLiteral("Авто-кривая"), nullptr);
    EXPECT_EQ((std::vector<std::vector<double>>{{0, 0}, {10, 0}}), stored().panoramaCurve);
}

TEST_F(PanoMarkupTest, LoadingKeepsWhatItCannotReadAndWritesItBackUnchanged)
{
    const auto values = planeAt(10).storedValues();
    planning::MeasurementRecord known = planning::MeasurementRecord::from(ruler(4));
    planning::MeasurementRecord unknown = known;
    unknown.tool = "лазер";
    planning::StoredSeriesMeasurements record = planning::StoredSeriesMeasurements::empty("1.2.3", 0);
    // The four entries cover a readable plane with one unknown tool, a plane with too few numbers,
    // an unknown tool alone, and a known ruler without a plane. The first and the last yield
    // sections; whatever is not loaded must survive the next save.
    record.crossSections = {
        {50, {known, unknown}, std::vector<double>(values.begin(), values.end())},
        {60, {known}, std::vector<double>(values.begin(), values.end() - 1)}, // 11 numbers
        {70, {unknown}, std::nullopt},
        {80, {known}, std::nullopt},
    };
    markup.loadSections(record);
    ASSERT_EQ(2u, markup.sections().size());
    EXPECT_EQ(50, markup.sections()[0].arcKey);
    EXPECT_EQ(1u, markup.sections()[0].measurements.size());
    EXPECT_FALSE(markup.sections()[1].plane) << "the plane-less entry loads without a plane";
    EXPECT_EQ(0, writes) << "loading saves nothing";

    // Adding a ruler forces a save, which has to merge the loaded sections with the records that
    // were set aside.
    markup.addMeasurement(ruler(3), planeAt(30), 300, nullptr, 0.45);
    const auto file = stored().crossSections;
    std::vector<long long> keys;
    for (const Entry& entry : file)
        keys.push_back(entry.arcKey);
    // Key 50 appears twice because the readable ruler and the unknown one are written as separate
    // entries.
    EXPECT_EQ((std::vector<long long>{50, 50, 60, 70, 80, 300}), keys);
    // Two entries share the key, so the tool name is needed to pick the one that was set aside.
    const auto unread = std::ranges::find_if(file, [&](const Entry& e) { return e.arcKey == 50 && e.measurements[0].tool == "лазер"; });
    ASSERT_NE(file.end(), unread);
    EXPECT_EQ(record.crossSections[0].plane, unread->plane);
    EXPECT_EQ(record.crossSections[1], file[2]) << "a rejected plane is written back as stored";
    EXPECT_EQ(record.crossSections[2], file[3]);
}

} // namespace
} // namespace quor::pano
