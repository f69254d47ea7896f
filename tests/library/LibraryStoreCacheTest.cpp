// SPDX-License-Identifier: LicenseRef-Quor
#include "library/LibraryStore.h"

#include "LibraryStoreTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string_view>

namespace quor::library {
namespace {

using namespace test;

// Runs a real LibraryStore on fake services. Builds stop at the gate of `builder` until a test
// releases it, so a test can act while a build is known to be running, and waitUntil then waits
// for the answers. Tests that do not care about timing open the gate before the first request.
class LibraryStoreCacheTest : public ::testing::Test {
protected:
    // The gate has to open before the wait, or a build still held there would never exit. The wait
    // itself is needed because running builds use `builder`, which is destroyed with the fixture
    // soon after.
    void TearDown() override
    {
        builder.release();
        EXPECT_TRUE(waitUntil([this] { return builder.exited == builder.started; }));
    }

    // The services refer to the fixture's members, so work started through them must end before
    // the fixture does; TearDown sees to that for the volume builds. Tests replace single services
    // before handing the set to a store.
    LibraryStore::Services services(int tier = 1)
    {
        LibraryStore::Services s;
        s.memoryTier = tier;
        s.loadLibrary = [this] { return std::vector<dicom::DicomPatientPtr>{patient}; };
        s.buildVolume = builder.function();
        // Counts its calls and makes no texture, so these tests see when a texture is attempted
        // and how a null one is handled, never a finished one.
        s.makeTexture = [this](const volume::Volume&, const LibraryStore::StopCheck&) {
            ++textureRuns;
            return LibraryStore::TexturePtr{};
        };
        return s;
    }

    /// Requests the volume of `series` and records what arrives.
    struct Answer {
        // Two layers: an empty optional means no answer has arrived, and a filled one holds either
        // a volume or an error. This is why the tests dereference twice to reach the volume
        // pointer.
        std::optional<LibraryStore::VolumeResult> result;
    };
    // The callback shares ownership of the answer, so it can still be written to when it arrives
    // after the caller has let go of its copy.
    std::shared_ptr<Answer> request(LibraryStore& store, const dicom::DicomSeriesPtr& series,
                                    LibraryStore::Request how = {})
    {
        auto answer = std::make_shared<Answer>();
        store.volume(series, std::move(how), [answer](LibraryStore::VolumeResult r) { answer->result = std::move(r); });
        return answer;
    }

    // Declared before `patient`, whose initializer puts these three series into one study.
    dicom::DicomSeriesPtr a = makeSeries("a"), b = makeSeries("b"), c = makeSeries("c");
    dicom::DicomPatientPtr patient = makePatient("p", "A", {makeStudy("s", {a, b, c})});
    GatedBuilder builder;
    std::atomic<int> textureRuns{0};
};

TEST_F(LibraryStoreCacheTest, ConcurrentRequestersShareOneBuild)
{
    LibraryStore store(services());
    store.openTab("a");
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    auto first = std::make_shared<Answer>();
    store.volume(a, {}, [first](LibraryStore::VolumeResult r) { first->result = std::move(r); },
                 [&progress](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); });
    auto second = request(store, a);
    auto third = request(store, a);
    // The gate is still closed, so all three requests are in place before the build can finish.
    ASSERT_TRUE(waitUntil([&] { return builder.started == 1; }));
    EXPECT_TRUE(store.isBuildingVolume("a"));
    builder.release();
    // Only the third answer is waited for; the checks below count on the first two having arrived
    // by then.
    ASSERT_TRUE(waitUntil([&] { return third->result.has_value(); }));

    EXPECT_EQ(builder.started, 1);
    ASSERT_TRUE(first->result && first->result->has_value());
    // Compares pointers: the callers must share one volume object, not receive equal copies.
    EXPECT_EQ(**first->result, **second->result);
    EXPECT_EQ(**first->result, **third->result);
    EXPECT_EQ(store.cachedVolume("a"), **first->result);
    EXPECT_FALSE(store.isBuildingVolume("a"));
    EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{4, 4}}));

    // A cached volume comes back at once, without a build.
    auto fourth = request(store, a);
    // There is no wait before this check, so a cached volume has to be delivered during the call
    // itself.
    ASSERT_TRUE(fourth->result);
    EXPECT_EQ(**fourth->result, store.cachedVolume("a"));
    EXPECT_EQ(builder.started, 1);
}

TEST_F(LibraryStoreCacheTest, ClosingTheTabCancelsARunningBuild)
{
    LibraryStore store(services());
    store.openTab("a");
    auto answer = request(store, a);
    ASSERT_TRUE(waitUntil([&] { return builder.started == 1; }));
    store.closeTab("a");
    // The store forgets the build as soon as the tab closes, although the worker may still be
    // running and the caller has no answer yet.
    EXPECT_FALSE(store.isBuildingVolume("a"));
    ASSERT_TRUE(waitUntil([&] { return answer->result.has_value(); }));
    EXPECT_EQ(builder.sawStop, 1);
    ASSERT_FALSE(answer->result->has_value());
    EXPECT_TRUE(answer->result->error().isCancellation());
    EXPECT_EQ(store.cachedVolume("a"), nullptr);

    // Opened only now, so the first build can have ended through the stop request alone. The
    // second request then shows that a cancelled build leaves nothing behind that would block a
    // new one.
    builder.release();
    auto again = request(store, a);
    ASSERT_TRUE(waitUntil([&] { return again->result.has_value(); }));
    EXPECT_EQ(builder.started, 2);
    EXPECT_TRUE(again->result->has_value());
}

TEST_F(LibraryStoreCacheTest, ACancelledCallerLeavesTheSharedBuildToTheOthers)
{
    LibraryStore store(services());
    store.openTab("a");
    auto cancellation = std::make_shared<volume::VolumeWorkCancellation>();
    // Three ways to wait for one build: a caller with a cancellation, one tied to a QObject and
    // one with neither. The first is told that it was cancelled, the second hears nothing once its
    // object is gone, and the third gets the volume.
    auto leaving = request(store, a, LibraryStore::requestFrom(nullptr, cancellation));
    auto gone = std::make_unique<QObject>();
    bool goneCalled = false;
    store.volume(a, LibraryStore::requestFrom(gone.get()), [&goneCalled](LibraryStore::VolumeResult) { goneCalled = true; });
    auto staying = request(store, a);
    ASSERT_TRUE(waitUntil([&] { return builder.started == 1; }));
    // Both callers leave while the build is held at the gate. It must go on because `staying`
    // still waits, which the stop count of 0 confirms.
    cancellation->cancel();
    gone.reset();
    builder.release();
    ASSERT_TRUE(waitUntil([&] { return staying->result.has_value(); }));

    ASSERT_TRUE(leaving->result);
    EXPECT_TRUE(leaving->result->error().isCancellation());
    EXPECT_FALSE(goneCalled);
    EXPECT_TRUE(staying->result->has_value());
    EXPECT_EQ(builder.sawStop, 0);
    EXPECT_NE(store.cachedVolume("a"), nullptr);
}

TEST_F(LibraryStoreCacheTest, AReleasedJobStoresNothingEvenWhenItSucceeds)
{
    // This builder finishes with a volume although it was told to stop, as a job may when the
    // request comes too late. Stopping is then not enough, and the store itself has to refuse the
    // outdated result.
    builder.outcome = GatedBuilder::Outcome::ignoreStop;
    LibraryStore store(services());
    store.openTab("a");
    auto stale = request(store, a);
    ASSERT_TRUE(waitUntil([&] { return builder.started == 1; }));
    const auto firstGeneration = store.volumeGeneration("a");
    store.releaseSeries("a");
    auto fresh = request(store, a); // a new job with a new generation
    ASSERT_TRUE(waitUntil([&] { return builder.started == 2; }));
    // The generation is what sets the two jobs for the same series apart, so it must change after
    // a release.
    EXPECT_NE(store.volumeGeneration("a"), firstGeneration);
    // One release frees both builds, and either may finish first; the test holds for both orders.
    builder.release();
    ASSERT_TRUE(waitUntil([&] { return stale->result && fresh->result; }));

    // Both callers got a volume, but only the current job's is cached.
    ASSERT_TRUE(stale->result->has_value());
    ASSERT_TRUE(fresh->result->has_value());
    // The released job's caller still gets its own volume; it is merely kept out of the cache.
    EXPECT_NE(**stale->result, **fresh->result);
    ASSERT_TRUE(waitUntil([&] { return store.cachedVolume("a") != nullptr; }));
    EXPECT_EQ(store.cachedVolume("a"), **fresh->result);
}

TEST_F(LibraryStoreCacheTest, AFailedBuildIsNotCachedAndTexturesOfItAreNone)
{
    builder.outcome = GatedBuilder::Outcome::failure;
    // Opened before any request, so the builds run through without being held.
    builder.release();
    LibraryStore store(services());
    store.openTab("a");
    auto failed = request(store, a);
    ASSERT_TRUE(waitUntil([&] { return failed->result.has_value(); }));
    EXPECT_EQ(failed->result->error().kind(), LibraryStore::BuildError::Kind::empty);
    EXPECT_EQ(store.cachedVolume("a"), nullptr);

    // The optional tells "answered with no texture" from "not answered yet", which a bare null
    // pointer could not.
    std::optional<LibraryStore::TexturePtr> texture;
    store.volumeTexture(a, {}, [&texture](LibraryStore::TexturePtr t) { texture = t; });
    ASSERT_TRUE(waitUntil([&] { return texture.has_value(); }));
    EXPECT_EQ(*texture, nullptr);
    // The failure was not remembered, so asking for a texture starts a second build. That one
    // fails too, and the texture step is never reached.
    EXPECT_EQ(builder.started, 2); // the texture request built again
    EXPECT_EQ(textureRuns, 0);
}

TEST_F(LibraryStoreCacheTest, ATextureThatCannotBeMadeIsNoneAndNotCached)
{
    builder.release();
    LibraryStore store(services());
    store.openTab("a");
    std::optional<LibraryStore::TexturePtr> texture;
    // The volume succeeds this time and the texture step gives null, so the count is 1 here and
    // not 0 as after a failed build.
    store.volumeTexture(a, {}, [&texture](LibraryStore::TexturePtr t) { texture = t; });
    ASSERT_TRUE(waitUntil([&] { return texture.has_value(); }));
    EXPECT_EQ(*texture, nullptr);
    EXPECT_EQ(textureRuns, 1);
    EXPECT_EQ(store.cachedTexture("a"), nullptr);
    EXPECT_FALSE(store.isBuildingTexture("a"));
    EXPECT_NE(store.cachedVolume("a"), nullptr); // the volume it needed stays cached
}

TEST_F(LibraryStoreCacheTest, BuildingATablessVolumeEvictsTheOtherTablessOnes)
{
    builder.release();
    LibraryStore store(services());
    store.openTab("a");
    // Each build is awaited before the next starts, so the order of eviction is fixed: b is cached
    // without a tab, then building c pushes it out.
    for (const auto& series : {a, b, c}) {
        auto answer = request(store, series);
        ASSERT_TRUE(waitUntil([&] { return answer->result.has_value(); }));
    }
    EXPECT_NE(store.cachedVolume("a"), nullptr); // open tab
    EXPECT_EQ(store.cachedVolume("b"), nullptr); // evicted by c
    EXPECT_NE(store.cachedVolume("c"), nullptr);
}

TEST_F(LibraryStoreCacheTest, TheTabLimitReleasesTheOldestTabsVolume)
{
    builder.release();
    // At tier 0 the store keeps one tab, so opening b closes a and frees its volume. The volume is
    // checked before that step, so that its absence afterwards means something.
    LibraryStore store(services(0));
    store.openTab("a");
    auto answer = request(store, a);
    ASSERT_TRUE(waitUntil([&] { return answer->result.has_value(); }));
    ASSERT_NE(store.cachedVolume("a"), nullptr);
    store.openTab("b");
    EXPECT_EQ(store.openTabs(), std::vector<std::string>{"b"});
    EXPECT_EQ(store.cachedVolume("a"), nullptr);
}

/// Every build of the store throws as a decoder or an allocation may: each caller hears of
/// a failure in the store's own terms, and the program goes on.
TEST_F(LibraryStoreCacheTest, BuildsThatThrowReachTheirCallersAsFailures)
{
    const std::pair<const char*, std::function<void()>> throwing[] = {
        {"out of memory", [] { throw std::bad_alloc(); }},
        {"a decoder's exception", [] { throw std::runtime_error("decoder"); }},
    };
    for (const auto& [name, fail] : throwing) {
        SCOPED_TRACE(name);
        auto s = services();
        // `fail` throws in both cases, so the return after it is never reached. It is captured by
        // value because the store runs the function later.
        s.buildVolume = [fail](const std::vector<dicom::DicomFilePtr>&, const LibraryStore::Progress&,
                               const LibraryStore::StopCheck&) -> std::expected<volume::Volume, LibraryStore::BuildError> {
            fail();
            return volume::Volume{};
        };
        s.segment = [fail](const volume::Volume&, const volume::VolumeWorkCancellation&) -> LibraryStore::SegmentationPtr {
            fail();
            return nullptr;
        };
        LibraryStore store(std::move(s));
        store.openTab("a");
        auto built = request(store, a);
        ASSERT_TRUE(waitUntil([&] { return built->result.has_value(); }));
        ASSERT_FALSE(built->result->has_value());
        // Running out of memory keeps a kind of its own, while any other exception here is
        // reported as a slice that could not be decoded.
        const bool memory = std::string_view(name) == "out of memory";
        EXPECT_EQ(built->result->error().kind(), memory ? LibraryStore::BuildError::Kind::insufficientMemory
                                                        : LibraryStore::BuildError::Kind::sliceDecodeFailed);
        EXPECT_EQ(store.cachedVolume("a"), nullptr);

        // A segmentation task has no error to hand out: one that threw counts as finished with a
        // null result.
        auto segmentation = store.segmentationTask("a", std::make_shared<const volume::Volume>());
        ASSERT_TRUE(waitUntil([&] { return segmentation->isFinished(); }));
        EXPECT_EQ(segmentation->result(), nullptr);
    }
}

// Adds nothing to its base; the test needs an object whose pointer it can recognize.
class FakeSegmentation : public SegmentationResult {};

TEST_F(LibraryStoreCacheTest, SegmentationsRunOncePerSeriesUntilReleased)
{
    // Atomic because the runs work on another thread while the test switches and reads these
    // flags. The lambda below holds them by reference, so they must outlive the last run.
    std::atomic<int> runs{0};
    std::atomic<bool> produce{false};
    std::atomic<bool> holdUntilCancelled{false};
    std::atomic<bool> held{false};
    std::atomic<bool> sawCancellation{false};
    const auto segmentRun = [&](const volume::Volume&,
                                const volume::VolumeWorkCancellation& cancellation) -> LibraryStore::SegmentationPtr {
        ++runs;
        if (holdUntilCancelled) {
            held = true;
            // A long run, as the network's over a large study, polls between its slices.
            for (int i = 0; i < 5000 && !cancellation.isCancelled(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Records why the loop ended: true if the run was told to stop, false if all 5000
            // polls passed without that.
            sawCancellation = cancellation.isCancelled();
            return nullptr;
        }
        return produce ? std::make_shared<FakeSegmentation>() : nullptr;
    };
    auto s = services();
    s.segment = segmentRun;
    LibraryStore store(std::move(s));
    auto volume = std::make_shared<const volume::Volume>();

    // `produce` is still false, so this run ends without a result. That outcome is kept as well:
    // the next call returns the same task and the count stays at 1.
    auto empty = store.segmentationTask("a", volume);
    ASSERT_TRUE(waitUntil([&] { return empty->isFinished(); }));
    EXPECT_EQ(store.segmentationResult("a"), nullptr);
    EXPECT_EQ(store.segmentationTask("a", volume), empty); // not run again
    EXPECT_EQ(runs, 1);

    // Releasing the series forgets the finished task, which is what allows a second run.
    store.releaseSeries("a");
    produce = true;
    auto found = store.segmentationTask("a", volume);
    EXPECT_NE(found, empty);
    LibraryStore::SegmentationPtr delivered;
    found->whenFinished(nullptr, [&delivered](LibraryStore::SegmentationPtr r) { delivered = r; });
    ASSERT_TRUE(waitUntil([&] { return delivered != nullptr; }));
    EXPECT_EQ(store.segmentationResult("a"), delivered);

    // Released while running (the tab closed): the run is told to stop, and nothing is stored.
    holdUntilCancelled = true;
    auto late = store.segmentationTask("b", volume);
    // Waits until the run is inside its loop; released any earlier, it might be stopped before it
    // began and would prove nothing about stopping a running one.
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    store.releaseSeries("b");
    ASSERT_TRUE(waitUntil([&] { return late->isFinished(); }));
    EXPECT_TRUE(sawCancellation);
    EXPECT_EQ(store.segmentationResult("b"), nullptr);

    // A store that ends stops the runs it started, so quitting does not wait for them.
    sawCancellation = false;
    held = false;
    auto ending = services();
    ending.segment = segmentRun;
    auto quitting = std::make_unique<LibraryStore>(std::move(ending));
    quitting->segmentationTask("c", volume);
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    quitting.reset();
    // One run each for the empty and the found result of a, then one for b and one for c.
    EXPECT_EQ(runs, 4);
    // This wait also keeps the local flags alive until the last run has finished with them.
    ASSERT_TRUE(waitUntil([&] { return sawCancellation.load(); }));
}

TEST_F(LibraryStoreCacheTest, ADestroyedStoreDropsWhatItsJobsFinish)
{
    auto store = std::make_unique<LibraryStore>(services());
    bool called = false;
    store->volume(a, {}, [&called](LibraryStore::VolumeResult) { called = true; });
    // Destroying the store before the build has started would test a different case, so the build
    // must be at the gate first.
    ASSERT_TRUE(waitUntil([&] { return builder.started == 1; }));
    store.reset();
    ASSERT_TRUE(waitUntil([&] { return builder.sawStop > 0; })); // the destructor cancelled the build
    // Lets callbacks already queued for this thread run. Without it, an answer sent by mistake
    // would still be waiting and the check below would miss it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace quor::library
