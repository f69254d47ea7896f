// SPDX-License-Identifier: LicenseRef-Quor
#include "ComparisonViewFixtures.h"
#include "comparisonview/SuperimpositionState.h"

#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <filesystem>

namespace quor::comparisonview {
namespace {

using Display = comparison::SuperimpositionDisplay;
namespace phantom = quor::comparison::test;

// Exercises the state behind a superimposition: its transform, confirmation, point pairs and fit,
// and the ways they are saved, undone and computed. Snapshots carry the state to the undo stack,
// and a store keeps one record for each pair of series. Delayed saves and automatic registration
// finish through the event loop, so those tests wait with QTest. The store and undo stack are
// declared before the state because its destructor may still write a waiting save.
struct SuperimpositionStateTest : ::testing::Test {
    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    comparison::SuperimpositionStore store{dir.path(), notices};
    QUndoStack undo;
    SuperimpositionState state;
    volume::Volume cube = phantom::gridVolume({100, 100, 100, {1, 1, 1}});

    void SetUp() override
    {
        state.setStore(&store);
        state.setUndoStack(&undo);
    }
    int filesWritten() const
    {
        return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                              std::filesystem::directory_iterator()));
    }
};

TEST_F(SuperimpositionStateTest, TransformChangesUnconfirmAndDisplayRules)
{
    state.setConfirmed(true);
    // Setting the transform it already has is no change, so the confirmation holds. The comparison
    // has no tolerance: 1e-9 mm is enough to withdraw it.
    state.setTransform({});
    EXPECT_TRUE(state.isConfirmed());
    state.setTranslationMM({0, 0, 1e-9});
    EXPECT_FALSE(state.isConfirmed());

    state.setEnabled(true);
    state.setPlacingPoints(true);
    EXPECT_EQ(state.effectiveDisplay(), Display::baseOnly);
    EXPECT_FALSE(state.mprOverlay(cube, cube, 400, 1500)); // both chosen, but only the base is shown
    // While points are placed, the volume shown follows the waiting point: with none the base is
    // up for the first click, with one the overlay is up for its counterpart.
    state.setPendingBaseMM(core::Vec3{1, 2, 3});
    const auto solo = state.mprOverlay(cube, cube, 400, 1500);
    ASSERT_TRUE(solo);
    EXPECT_TRUE(solo->solo);
    EXPECT_EQ(solo->opacity, 1.0f);
    state.setPlacingPoints(false);
    state.setOpacity(0.3);
    const auto blended = state.volumeOverlay(cube, cube);
    ASSERT_TRUE(blended);
    EXPECT_FLOAT_EQ(blended->mix, 0.3f);
    EXPECT_EQ(blended->tint.y, 0.72f);
    state.setEnabled(false);
    EXPECT_FALSE(state.volumeOverlay(cube, cube));
}

TEST_F(SuperimpositionStateTest, RotationAboutAPivotKeepsThePivot)
{
    state.setTransform({{3, -1, 2}, {5, 0, -4}});
    const core::Vec3 pivot{10, 20, -5};
    const auto shownAt = [&](const core::Vec3& q) {
        return comparison::rotationMatrixFromDegrees(state.transform().rotationDeg) * q + state.transform().translationMM;
    };
    // Solving R q + t = pivot for q gives the overlay point that sits on the pivot under the old
    // transform. The new rotation has to leave it there, so the translation must change along with
    // the angles.
    const core::Vec3 q = comparison::rotationMatrixFromDegrees({5, 0, -4}).transposed() * (pivot - core::Vec3{3, -1, 2});
    state.setRotationAboutPivot({-7, 12, 30}, pivot);
    EXPECT_NEAR((shownAt(q) - pivot).length(), 0.0, 1e-9);
    const core::Vec3 translation = state.transform().translationMM;
    state.setRotationAboutPivot({-7, 12, 30}, {0, 0, 0}); // same angles: translation stays
    EXPECT_EQ(state.transform().translationMM, translation);
}

TEST_F(SuperimpositionStateTest, SnapshotUndoAlternatesAndResetKeepsPairs)
{
    state.setPendingBaseMM(core::Vec3{50, 50, 50});
    state.completePair(cube, cube, {40, 50, 50});
    ASSERT_EQ(state.pairs().size(), 1u);
    EXPECT_EQ(state.pairs()[0].overlayMM, (core::Vec3{40, 50, 50}));
    EXPECT_FALSE(state.pendingBaseMM());

    // The snapshot is taken before the edits and registered after them, when the current state
    // becomes the one redo returns to. It covers the automatic score as well as the transform.
    const auto before = state.makeSnapshot();
    state.setTransform({{1, 2, 3}, {0, 0, 10}});
    state.setAutoScore(0.9);
    state.registerSnapshotUndo(before, QStringLiteral("Сброс совмещения"));
    state.registerSnapshotUndo(state.makeSnapshot(), QStringLiteral("ничего")); // equal: no step
    ASSERT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Сброс совмещения"));
    undo.undo();
    EXPECT_EQ(state.transform(), comparison::SuperimpositionTransform{});
    EXPECT_FALSE(state.autoScore());
    undo.redo();
    EXPECT_EQ(state.transform().translationMM, (core::Vec3{1, 2, 3}));

    state.setPendingBaseMM(core::Vec3{1, 1, 1});
    state.reset();
    EXPECT_EQ(state.transform(), comparison::SuperimpositionTransform{});
    EXPECT_EQ(state.pairs().size(), 1u);
    EXPECT_TRUE(state.pendingBaseMM());
}

TEST_F(SuperimpositionStateTest, SolvingKeepsTheFitOnFailureAndResidualsFollowTheTransform)
{
    for (const core::Vec3& p : {core::Vec3{20, 30, 40}, core::Vec3{70, 35, 45}}) {
        state.setPendingBaseMM(p);
        state.completePair(cube, cube, p);
    }
    // The planted count of 5 matches no real solve here, so it reveals whether the failed attempt
    // touched the fit. Two pairs are too few; the third makes the solve possible.
    state.setFit(comparison::SuperimpositionFit{0.1, 0.2, 5});
    EXPECT_FALSE(state.solveFromPairs(cube, cube)); // two pairs
    EXPECT_EQ(state.fit()->pairCount, 5);
    state.setPendingBaseMM(core::Vec3{45, 80, 30});
    state.completePair(cube, cube, {45, 80, 30});
    ASSERT_TRUE(state.solveFromPairs(cube, cube));
    EXPECT_NEAR(state.fit()->rmsMM, 0, 1e-4);
    EXPECT_EQ(state.fit()->pairCount, 3);
    state.setTranslationMM(state.transform().translationMM + core::Vec3{1, 0, 0});
    for (double r : state.pairResiduals(cube, cube))
        EXPECT_NEAR(r, 1.0, 1e-4);
    EXPECT_NEAR(state.fit()->rmsMM, 0, 1e-4); // the fit describes the solve
    // The random id matches no pair, so three remain, yet the call still clears the fit.
    state.removePair(core::Uuid::random());
    EXPECT_EQ(state.pairs().size(), 3u);
    EXPECT_FALSE(state.fit());
}

TEST_F(SuperimpositionStateTest, RestoreJudgesStoredArrays)
{
    state.setTransform({{9, 9, 9}, {}});
    comparison::StoredSuperimposition record;
    // An array of the wrong length is not cut or padded: two translation values give zero, not the
    // old 9, and the pair with a four-value base point is dropped whole. The valid rotation and
    // the second pair survive.
    record.translationMM = {1, 2};
    record.rotationDeg = {0, 0, 15};
    record.isConfirmed = true;
    record.pairs = {{{1, 2, 3, 4}, {1, 2, 3}}, {{5, 6, 7}, {8, 9, 10}}};
    record.fitRMSMM = 0.5; // without the other fit keys: no fit
    state.restore(record);
    EXPECT_EQ(state.transform(), (comparison::SuperimpositionTransform{{}, {0, 0, 15}}));
    EXPECT_TRUE(state.isConfirmed());
    ASSERT_EQ(state.pairs().size(), 1u);
    EXPECT_EQ(state.pairs()[0].baseMM, (core::Vec3{5, 6, 7}));
    EXPECT_FALSE(state.fit());
}

TEST_F(SuperimpositionStateTest, DebouncedSavesWriteOnceAndAreNeverLost)
{
    for (int i = 1; i <= 3; ++i) {
        state.setTranslationMM({static_cast<double>(i), 0, 0});
        // Each call restarts the 0.6 s wait. After three rounds of 200 ms the first call is about
        // 0.6 s old but the last only 0.2 s, so no file exists yet; a single write with the last
        // value, 3, follows.
        state.scheduleSave("1.2", "3.4");
        QTest::qWait(200);
    }
    EXPECT_EQ(filesWritten(), 0);
    QTest::qWait(600);
    ASSERT_EQ(filesWritten(), 1);
    EXPECT_EQ(store.load("1.2", "3.4")->translationMM, (std::vector<double>{3, 0, 0}));

    state.setTranslationMM({4, 0, 0});
    state.scheduleSave("1.2", "3.4");
    state.saveNow("5", "6"); // cancels the waiting save
    // The wait outlasts the 0.6 s, so finding 3 proves that the edit to 4 never reached the first
    // pair's record.
    QTest::qWait(700);
    EXPECT_EQ(store.load("1.2", "3.4")->translationMM, (std::vector<double>{3, 0, 0}));

    {
        SuperimpositionState leaving;
        leaving.setStore(&store);
        leaving.setTranslationMM({7, 0, 0});
        leaving.scheduleSave("7", "8");
    } // a screen closed within the 0.6 s still saves
    ASSERT_TRUE(store.load("7", "8"));
    EXPECT_EQ(store.load("7", "8")->translationMM, (std::vector<double>{7, 0, 0}));
}

TEST_F(SuperimpositionStateTest, ShowingAPairRestoresOrClears)
{
    state.setTransform({{1, 0, 0}, {}});
    state.saveNow("A", "B");
    state.setTransform({{5, 0, 0}, {}});
    state.registerSnapshotUndo(comparison::SuperimpositionSnapshot{}, QStringLiteral("Автосовмещение"));
    state.setPlacingPoints(true);
    state.showPair("A", "B");
    EXPECT_EQ(state.transform().translationMM, (core::Vec3{1, 0, 0}));
    EXPECT_FALSE(state.isPlacingPoints());
    EXPECT_FALSE(undo.canUndo()); // the old pair's steps are gone
    // No record exists for this pair, so the transform goes back to identity and does not keep the
    // previous pair's shift.
    state.showPair("A", "C");
    EXPECT_EQ(state.transform(), comparison::SuperimpositionTransform{});
}

TEST_F(SuperimpositionStateTest, AutomaticRegistrationOnAWorker)
{
    const auto base = phantom::makePhantom({72, 72, 72, {1, 1, 1}}, phantom::blobPhantom);
    const comparison::SuperimpositionTransform truth{{2, -1, 3}, {3, 0, -2}};
    // The overlay is the same phantom seen through a known transform, so a correct registration
    // has to recover that transform.
    const auto overlay = phantom::makePhantom({72, 72, 72, {1, 1, 1}}, phantom::seenThrough(phantom::blobPhantom, truth));
    state.setAutoRegionSizeMM(50);
    state.setDisplay(Display::overlayOnly);
    state.setConfirmed(true);
    // The pair key tells the finished run where to save, so the record under 1 and 2 appears
    // without a scheduleSave call.
    state.startAutoRegistration(base, overlay, {36, 36, 36}, SuperimpositionState::PairKey{"1", "2"});
    EXPECT_TRUE(state.isAutoRegistering());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.isAutoRegistering(); }, 20000));
    EXPECT_NEAR((state.transform().translationMM - truth.translationMM).length(), 0, 0.3);
    EXPECT_GT(*state.autoScore(), *state.autoInitialScore());
    EXPECT_FALSE(state.isConfirmed());
    EXPECT_EQ(state.display(), Display::both);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Автосовмещение"));
    EXPECT_TRUE(store.load("1", "2"));

    // A cancelled run changes nothing when it ends.
    const auto before = state.makeSnapshot();
    // Clearing the translation makes a late result visible: if it were applied, the shift of about
    // (2, -1, 3) would return.
    state.setTranslationMM({});
    const auto reset = state.makeSnapshot();
    state.startAutoRegistration(base, overlay, {36, 36, 36}, std::nullopt);
    // The flag drops at once while the worker may still be running, so the wait below gives a late
    // result time to arrive and be ignored.
    state.cancelAutoRegistration();
    EXPECT_FALSE(state.isAutoRegistering());
    QTest::qWait(1500);
    EXPECT_EQ(state.makeSnapshot(), reset);
    EXPECT_NE(before, reset);

    state.finishAutoRegistration(std::unexpected(comparison::SuperimpositionAutoRegistration::Failure::notEnoughOverlap),
                                 std::nullopt);
    EXPECT_EQ(*state.autoFailure(), kAutoNotEnoughOverlap);
    // Cancelled has no text of its own here and ends in the general failure message, unlike too
    // little overlap.
    state.finishAutoRegistration(std::unexpected(comparison::SuperimpositionAutoRegistration::Failure::cancelled),
                                 std::nullopt);
    EXPECT_EQ(*state.autoFailure(), kAutoFailed);
}

} // namespace
} // namespace quor::comparisonview
