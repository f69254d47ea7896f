// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/screen/DentalVolumeLoad.h"

#include "../library/LibraryStoreTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quor::workspace {
namespace {

using library::LibraryStore;
using library::test::GatedBuilder;
using library::test::waitUntil;

/// What a load reported.
struct Reports {
    std::vector<double> progress;
    std::optional<std::string> failure;
    LibraryStore::VolumePtr volume;
    bool loaded = false;
    int texturesLoaded = 0;
    /// Whether the upload had finished when the volume was handed over.
    bool uploadDoneAtLoad = false;
};

// The build and upload callbacks run against members of this fixture, so the fixture must outlive
// the work it starts. Each test steers that work through two gates, the builder's release() and
// holdUploads, and then polls the reports with waitUntil.
class DentalVolumeLoadTest : public ::testing::Test {
protected:
    // The store and loads in a test body are already destroyed here, but a build or upload may
    // still be inside a callback that uses the members. Both gates are opened first, because held
    // work would never let the counters meet; the wait then ends when everything that started has
    // finished.
    void TearDown() override
    {
        builder.release();
        holdUploads = false;
        EXPECT_TRUE(waitUntil([this] { return builder.exited == builder.started && uploadsDone == uploadsStarted; }));
    }

    LibraryStore::Services services()
    {
        LibraryStore::Services s;
        s.loadLibrary = [this] { return std::vector<dicom::DicomPatientPtr>{patient}; };
        s.buildVolume = builder.function();
        s.makeTexture = [this](const volume::Volume&, const LibraryStore::StopCheck&) {
            ++uploadsStarted;
            while (holdUploads)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++uploadsDone;
            return LibraryStore::TexturePtr{};
        };
        return s;
    }

    // The callbacks keep a reference to `reports`, so it must be declared before the load and
    // outlive it. No textureGate is set here, so the upload starts without the test asking for it.
    std::unique_ptr<DentalVolumeLoad> makeLoad(LibraryStore& store, Reports& reports)
    {
        DentalVolumeLoad::Callbacks callbacks;
        callbacks.progress = [&reports](double value) { reports.progress.push_back(value); };
        callbacks.failed = [&reports](std::string text) { reports.failure = std::move(text); };
        callbacks.loaded = [this, &reports](LibraryStore::VolumePtr volume, LibraryStore::TexturePtr) {
            reports.volume = std::move(volume);
            reports.loaded = true;
            // This is sampled inside the callback, since by the time the test thread looks, the
            // upload may have moved on.
            reports.uploadDoneAtLoad = uploadsDone > 0;
        };
        callbacks.textureLoaded = [&reports](LibraryStore::TexturePtr) { ++reports.texturesLoaded; };
        return std::make_unique<DentalVolumeLoad>(store, series, std::move(callbacks));
    }

    // `series` must stay above `patient`: members are initialised in declaration order, and the
    // patient's study is built from this pointer.
    dicom::DicomSeriesPtr series = library::test::makeSeries("s1");
    dicom::DicomPatientPtr patient =
        library::test::makePatient("p", "A", {library::test::makeStudy("st", {series})});
    GatedBuilder builder;
    /// While set, GPU uploads do not finish.
    std::atomic<bool> holdUploads{false};
    std::atomic<int> uploadsStarted{0};
    std::atomic<int> uploadsDone{0};
};

TEST(DentalVolumeLoadRules, PreviewFileAndProgressFraction)
{
    // The preview is the file at count / 2, rounded down: 7 / 2 gives 3 and 8 / 2 gives 4. An
    // empty series has no such file.
    EXPECT_EQ(DentalVolumeLoad::previewIndex(0), std::nullopt);
    EXPECT_EQ(DentalVolumeLoad::previewIndex(7), 3u);
    EXPECT_EQ(DentalVolumeLoad::previewIndex(8), 4u);
    EXPECT_DOUBLE_EQ(DentalVolumeLoad::progressFraction(3, 4), 0.75);
    // A total of zero or less gives 0 instead of a division.
    EXPECT_DOUBLE_EQ(DentalVolumeLoad::progressFraction(3, 0), 0.0);
    EXPECT_DOUBLE_EQ(DentalVolumeLoad::progressFraction(0, -1), 0.0);
}

TEST_F(DentalVolumeLoadTest, DeliversProgressThenTheVolume)
{
    LibraryStore store(services());
    store.openTab("s1");
    Reports reports;
    auto load = makeLoad(store, reports);
    load->start();
    ASSERT_TRUE(waitUntil([&] { return builder.started == 1; }));
    builder.release();
    ASSERT_TRUE(waitUntil([&] { return reports.loaded; }));
    // Comparing the whole list also proves that progress was reported exactly once.
    EXPECT_EQ(reports.progress, std::vector<double>{1.0});
    ASSERT_TRUE(reports.volume);
    EXPECT_EQ(reports.volume->cols, 2);
    EXPECT_FALSE(reports.failure);
}

TEST_F(DentalVolumeLoadTest, TheVolumeComesWithoutWaitingForTheUploadAndTheTextureFollowsOnce)
{
    // Set before the store exists, so that no upload can finish before the test looks.
    holdUploads = true;
    LibraryStore store(services());
    store.openTab("s1");
    Reports reports;
    auto load = makeLoad(store, reports);
    load->start();
    builder.release();
    // Waiting for both conditions puts the upload inside its loop while the volume has already
    // arrived, which is the overlap the next checks need.
    ASSERT_TRUE(waitUntil([&] { return reports.loaded && uploadsStarted == 1; }));
    EXPECT_FALSE(reports.uploadDoneAtLoad);
    EXPECT_EQ(reports.texturesLoaded, 0);
    holdUploads = false;
    ASSERT_TRUE(waitUntil([&] { return reports.texturesLoaded == 1; }));
    // The condition is never true, so this waits out its full limit and gives a wrongly repeated
    // delivery time to show.
    library::test::waitUntilFor(50, [] { return false; });
    EXPECT_EQ(reports.texturesLoaded, 1);
    EXPECT_EQ(uploadsStarted, 1);
}

TEST_F(DentalVolumeLoadTest, AGatedUploadStartsOnlyWhenItsGateOpensOnceAndNotAfterACancel)
{
    LibraryStore store(services());
    store.openTab("s1");
    const auto gatedLoad = [&](Reports& reports, std::function<void()>& gate) {
        DentalVolumeLoad::Callbacks callbacks;
        callbacks.loaded = [&reports](LibraryStore::VolumePtr volume, LibraryStore::TexturePtr) {
            reports.volume = std::move(volume);
            reports.loaded = true;
        };
        callbacks.textureLoaded = [&reports](LibraryStore::TexturePtr) { ++reports.texturesLoaded; };
        // The request is stored instead of run, so the test decides when, and how often, the
        // upload is asked for.
        callbacks.textureGate = [&gate](std::function<void()> request) { gate = std::move(request); };
        return std::make_unique<DentalVolumeLoad>(store, series, std::move(callbacks));
    };
    Reports reports;
    std::function<void()> gate;
    auto load = gatedLoad(reports, gate);
    load->start();
    builder.release();
    ASSERT_TRUE(waitUntil([&] { return reports.loaded; }));
    ASSERT_TRUE(gate);
    library::test::waitUntilFor(50, [] { return false; });
    EXPECT_EQ(uploadsStarted, 0) << "the upload waits for the gate";
    gate();
    // The second call must be absorbed: one load may start one upload, however often its gate is
    // opened.
    gate();
    ASSERT_TRUE(waitUntil([&] { return reports.texturesLoaded == 1; }));
    library::test::waitUntilFor(50, [] { return false; });
    EXPECT_EQ(uploadsStarted, 1);
    EXPECT_EQ(reports.texturesLoaded, 1);

    // The volume is cached now (no texture was made): a second load is handed it at
    // once; cancelled before its gate opens, it asks for no upload.
    Reports second;
    std::function<void()> secondGate;
    auto cancelled = gatedLoad(second, secondGate);
    cancelled->start();
    // No wait comes before this check, because a cached volume has to arrive within start()
    // itself.
    ASSERT_TRUE(second.loaded);
    ASSERT_TRUE(secondGate);
    cancelled->cancel();
    // The stored request outlives the cancel, so it must still be callable and do nothing.
    secondGate();
    library::test::waitUntilFor(50, [] { return false; });
    EXPECT_EQ(uploadsStarted, 1);
    EXPECT_EQ(second.texturesLoaded, 0);
}

TEST_F(DentalVolumeLoadTest, FailureCarriesTheBuildersSentence)
{
    builder.outcome = GatedBuilder::Outcome::failure;
    LibraryStore store(services());
    store.openTab("s1");
    Reports reports;
    auto load = makeLoad(store, reports);
    load->start();
    builder.release();
    ASSERT_TRUE(waitUntil([&] { return reports.failure.has_value(); }));
    EXPECT_EQ(*reports.failure, LibraryStore::BuildError::of(LibraryStore::BuildError::Kind::empty).message());
    EXPECT_FALSE(reports.loaded);
}

TEST_F(DentalVolumeLoadTest, ACancelledLoadAppliesNothingWhileTheSharedBuildFinishes)
{
    LibraryStore store(services());
    store.openTab("s1");
    Reports cancelled;
    Reports other;
    auto first = makeLoad(store, cancelled);
    auto second = makeLoad(store, other);
    first->start();
    second->start();
    // Both loads ask for the same series and the builder is still held, so the cancel falls in the
    // middle of the build they share.
    ASSERT_TRUE(waitUntil([&] { return builder.started == 1; }));
    first->cancel();
    builder.release();
    ASSERT_TRUE(waitUntil([&] { return other.loaded; }));
    // The other load's texture is the last delivery, so once it is here the cancelled load has had
    // its chance to report wrongly.
    ASSERT_TRUE(waitUntil([&] { return other.texturesLoaded == 1; }));
    EXPECT_FALSE(cancelled.loaded);
    EXPECT_EQ(cancelled.texturesLoaded, 0);
    EXPECT_FALSE(cancelled.failure);
    EXPECT_TRUE(cancelled.progress.empty());
    // Cancelling one load does not throw away the shared result: the volume still reaches the
    // store's cache.
    EXPECT_TRUE(store.cachedVolume("s1"));
}

} // namespace
} // namespace quor::workspace
