// SPDX-License-Identifier: LicenseRef-Quor
#include "ortho/OrthodonticMarkupEditing.h"

#include "OrthoFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace quor::ortho {
namespace {

using namespace test;
namespace Edit = OrthodonticMarkupEditing;
using scans::OrthodonticToothState;

// A reviewed record of protocol version 1, as read from an older file.
OrthodonticModelAnalysis reviewed()
{
    // Version 1 and the review time are the two marks that a stamping edit has to change, so both
    // are set by hand after the fresh record is made.
    auto a = OrthodonticModelAnalysis::fresh(at(0));
    a.protocolVersion = 1;
    a.unit = "mm";
    a.reviewedAt = at(5);
    return a;
}

TEST(OrthodonticMarkupEditing, EachEditStampsOrLeavesTheRecordAlone)
{
    // Three points are the fewest with which a line can be finished. They are placed at at(1), so
    // they cannot be confused with the at(60) of the edit under test.
    const auto three = [](OrthodonticModelAnalysis& a) {
        for (float x : {0.f, 1.f, 2.f})
            Edit::addSpacePoint(a, point(1, x), OrthodonticJaw::upper, at(1));
    };
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        // An empty function means that the case needs no preparation; the loop tests for this
        // before calling it.
        std::function<void(OrthodonticModelAnalysis&)> prepare;
        std::function<void(OrthodonticModelAnalysis&)> edit;
        // Whether the edit counts as a change. Clearing something that is already empty does
        // count, while an undo without points, a finish with too few points and a non-finite
        // coordinate do not.
        bool stamps;
    } cases[] = {
        {"clear a tooth without entry", {}, [](auto& a) { Edit::clearTooth(a, 11, at(60)); }, true},
        {"mark missing", {}, [](auto& a) { Edit::markToothMissing(a, 11, at(60)); }, true},
        {"set a tooth point", {}, [](auto& a) { Edit::setToothPoint(a, point(1, 1), false, 11, at(60)); }, true},
        {"undo on an empty line", {}, [](auto& a) { Edit::undoSpacePoint(a, OrthodonticJaw::lower, at(60)); }, false},
        {"undo a point", three, [](auto& a) { Edit::undoSpacePoint(a, OrthodonticJaw::upper, at(60)); }, true},
        {"finish with two points",
         [](auto& a) {
             // Two points are one short of a finishable line, so finishing must leave the record
             // as it is.
             Edit::addSpacePoint(a, point(1, 0), OrthodonticJaw::upper, at(1));
             Edit::addSpacePoint(a, point(1, 1), OrthodonticJaw::upper, at(1));
         },
         [](auto& a) { Edit::finishSpacePath(a, OrthodonticJaw::upper, at(60)); }, false},
        {"finish with three points", three, [](auto& a) { Edit::finishSpacePath(a, OrthodonticJaw::upper, at(60)); },
         true},
        {"clear line", {}, [](auto& a) { Edit::clearSpacePath(a, OrthodonticJaw::lower, at(60)); }, true},
        {"clear landmarks", {}, [](auto& a) { Edit::clearArchLandmarks(a, OrthodonticJaw::upper, at(60)); }, true},
        {"non-finite tooth point", {},
         [=](auto& a) { Edit::setToothPoint(a, point(1, inf), false, 11, at(60)); }, false},
        {"non-finite space point", {},
         [=](auto& a) { Edit::addSpacePoint(a, point(1, 0, std::nanf("")), OrthodonticJaw::upper, at(60)); }, false},
        {"non-finite landmark", {},
         [=](auto& a) {
             // The three non-finite cases use a different coordinate each: infinity in x, NaN in y
             // and minus infinity in z, spread over the three functions that place points.
             Edit::setArchLandmark(a, point(1, 0, 0, -inf), OrthodonticArchLandmarkKind::leftCanine,
                                   OrthodonticJaw::upper, at(60));
         },
         false},
    };
    for (const auto& c : cases) {
        OrthodonticModelAnalysis a = reviewed();
        if (c.prepare) {
            c.prepare(a);
            // The preparing edits stamp the record themselves, dropping the review and raising the
            // version. Both are put back so that the checks below see the effect of the edit under
            // test alone.
            a.reviewedAt = at(5);
            a.protocolVersion = 1;
        }
        // The copy is taken after the preparation, so it holds the prepared points as well.
        const OrthodonticModelAnalysis before = a;
        c.edit(a);
        if (!c.stamps) {
            // Comparing the whole record includes updatedAt: a refused edit may not even move the
            // time.
            EXPECT_EQ(a, before) << c.what;
            continue;
        }
        // An edit makes an earlier review void, since the reviewed markup is no longer the one
        // stored.
        EXPECT_FALSE(a.reviewedAt) << c.what;
        // The version goes from 1 to 2 on the first change, so an older record is lifted when it
        // is edited.
        EXPECT_EQ(a.protocolVersion, 2) << c.what;
        EXPECT_EQ(a.updatedAt, at(60)) << c.what;
        // The creation time and the unit belong to the record as a whole and survive an edit.
        EXPECT_EQ(a.createdAt, before.createdAt) << c.what;
        EXPECT_EQ(a.unit, before.unit) << c.what;
    }
}

TEST(OrthodonticMarkupEditing, TeethStaySortedAndMovedBetweenStates)
{
    auto a = OrthodonticModelAnalysis::fresh(at(0));
    // The flag chooses the point: true sets the distal one, false the mesial one. Tooth 21 is
    // entered before 11 so that the order checked below cannot come from the order of entry.
    Edit::setToothPoint(a, point(1, 1), true, 21, at(1));
    Edit::setToothPoint(a, point(1, 2), false, 11, at(2));
    ASSERT_EQ(a.teeth.size(), 2u);
    EXPECT_EQ(a.teeth[0].fdi, 11);
    EXPECT_EQ(a.teeth[1].fdi, 21);
    EXPECT_FALSE(a.teeth[1].mesial);
    EXPECT_EQ(a.teeth[1].distal, point(1, 1));

    // Tooth 11 already has its mesial point at x = 2, so this distal point completes the pair.
    Edit::setToothPoint(a, point(1, 3), true, 11, at(3));
    EXPECT_TRUE(a.measurement(11).isComplete());
    Edit::markToothMissing(a, 11, at(4));
    // Marking a tooth missing drops both points but keeps its entry, so the list still holds two
    // teeth.
    EXPECT_EQ(a.measurement(11), (scans::OrthodonticToothMeasurement{11, OrthodonticToothState::missing, {}, {}}));
    EXPECT_EQ(a.teeth.size(), 2u);

    // A missing tooth picked again is measured with only the new point.
    Edit::setToothPoint(a, point(1, 4), false, 11, at(5));
    EXPECT_EQ(a.measurement(11).state, OrthodonticToothState::measuring);
    // The distal point placed at x = 3 before the tooth was marked missing must not come back.
    EXPECT_FALSE(a.measurement(11).distal);

    // Clearing removes the entry itself, unlike marking missing, which keeps it with another
    // state.
    Edit::clearTooth(a, 11, at(6));
    ASSERT_EQ(a.teeth.size(), 1u);
    EXPECT_EQ(a.teeth[0].fdi, 21);
}

TEST(OrthodonticMarkupEditing, ArchEditsCreateTheJawsArchAndKeepTheOtherPart)
{
    auto a = OrthodonticModelAnalysis::fresh(at(0));
    // Clearing a line that was never drawn still stores an arch for that jaw, and for that jaw
    // alone.
    Edit::clearSpacePath(a, OrthodonticJaw::lower, at(1));
    ASSERT_TRUE(a.lowerArch);
    EXPECT_EQ(a.lowerArch->jaw, OrthodonticJaw::lower);
    EXPECT_FALSE(a.upperArch);
    Edit::undoSpacePoint(a, OrthodonticJaw::upper, at(2));
    EXPECT_FALSE(a.upperArch) << "undo on an empty line creates no arch";

    for (float x : {0.f, 1.f, 2.f})
        Edit::addSpacePoint(a, point(1, x), OrthodonticJaw::upper, at(3));
    Edit::finishSpacePath(a, OrthodonticJaw::upper, at(4));
    EXPECT_TRUE(a.upperArch->isSpacePathComplete);
    // The fourth point goes onto a line that was already finished.
    Edit::addSpacePoint(a, point(1, 3), OrthodonticJaw::upper, at(5));
    EXPECT_FALSE(a.upperArch->isSpacePathComplete) << "a new point reopens the line";
    Edit::undoSpacePoint(a, OrthodonticJaw::upper, at(6));
    // Undo removes the last point, which leaves the three that were finished before. The flag
    // stays off even so: the line has to be finished again.
    EXPECT_EQ(a.upperArch->spacePath.size(), 3u);
    EXPECT_FALSE(a.upperArch->isSpacePathComplete);

    // The five kinds are placed at x = 10 first, then one is placed again at x = 20. Placing a
    // landmark twice replaces it, so the count stays at five and the other canine keeps x = 10.
    for (const auto kind : scans::orthodonticArchLandmarkKinds)
        Edit::setArchLandmark(a, point(1, 10), kind, OrthodonticJaw::upper, at(7));
    Edit::setArchLandmark(a, point(1, 20), OrthodonticArchLandmarkKind::leftCanine, OrthodonticJaw::upper, at(8));
    EXPECT_EQ(a.upperArch->leftCanine, point(1, 20));
    EXPECT_EQ(a.upperArch->rightCanine, point(1, 10));
    EXPECT_EQ(a.upperArch->placedLandmarkCount(), 5);
    // Landmarks and line share one arch, but clearing either must leave the other part untouched.
    Edit::clearArchLandmarks(a, OrthodonticJaw::upper, at(9));
    EXPECT_EQ(a.upperArch->placedLandmarkCount(), 0);
    EXPECT_EQ(a.upperArch->spacePath.size(), 3u) << "the line stays";
    Edit::clearSpacePath(a, OrthodonticJaw::upper, at(10));
    EXPECT_TRUE(a.upperArch->spacePath.empty());
}

TEST(OrthodonticMarkupEditing, ReviewToggleAndClearAll)
{
    auto a = OrthodonticModelAnalysis::fresh(at(0));
    a.protocolVersion = 1;
    // The first toggle stores the given time as the review time and also lifts the version. The
    // second removes the review and still moves updatedAt.
    Edit::toggleReviewed(a, at(10));
    EXPECT_EQ(a.reviewedAt, at(10));
    EXPECT_EQ(a.protocolVersion, 2);
    Edit::toggleReviewed(a, at(20));
    EXPECT_FALSE(a.reviewedAt);
    EXPECT_EQ(a.updatedAt, at(20));

    // A tooth, an arch and a review are put in place so that clearAll has something of each kind
    // to remove. The review comes last because the edits before it would drop it.
    Edit::markToothMissing(a, 16, at(21));
    Edit::clearSpacePath(a, OrthodonticJaw::upper, at(21));
    Edit::toggleReviewed(a, at(22));
    // This unit differs from the one in the other test, so that its survival through clearAll can
    // be seen.
    a.unit = "inch";
    Edit::clearAll(a, at(30));
    EXPECT_TRUE(a.teeth.empty());
    EXPECT_FALSE(a.upperArch);
    EXPECT_FALSE(a.reviewedAt);
    EXPECT_EQ(a.updatedAt, at(30));
    // Clearing empties the markup but does not start a new record: the creation time and the unit
    // carry over.
    EXPECT_EQ(a.createdAt, at(0));
    EXPECT_EQ(a.unit, "inch");
}

TEST(OrthodonticMarkupEditing, LandmarkPrompts)
{
    // The tooth number follows from kind and jaw together. In FDI numbering the quadrants are 1
    // upper right, 2 upper left, 3 lower left and 4 lower right, so a left canine is 23 above and
    // 33 below. The midpoint names two teeth, with the right one first.
    const struct {
        OrthodonticArchLandmarkKind kind;
        OrthodonticJaw jaw;
        const char* prompt;
    } cases[] = {
        {OrthodonticArchLandmarkKind::rightCanine, OrthodonticJaw::upper, "бугор зуба 13"},
        {OrthodonticArchLandmarkKind::leftCanine, OrthodonticJaw::lower, "бугор зуба 33"},
        {OrthodonticArchLandmarkKind::rightFirstMolar, OrthodonticJaw::lower, "центральную ямку зуба 46"},
        {OrthodonticArchLandmarkKind::leftFirstMolar, OrthodonticJaw::upper, "центральную ямку зуба 26"},
        {OrthodonticArchLandmarkKind::incisorMidpoint, OrthodonticJaw::upper, "середину между зубами 11 и 21"},
        {OrthodonticArchLandmarkKind::incisorMidpoint, OrthodonticJaw::lower, "середину между зубами 41 и 31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(landmarkPrompt(c.kind, c.jaw), c.prompt);
}

} // namespace
} // namespace quor::ortho
