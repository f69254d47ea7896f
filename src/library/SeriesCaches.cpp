// SPDX-License-Identifier: LicenseRef-Quor
#include "library/SeriesCaches.h"

#include "desktop/BackgroundTask.h"
#include "desktop/GpuContext.h"
#include "dicom/DicomFile.h"
#include "dicom/DicomSeries.h"
#include "library/MainThreadMailbox.h"
#include "library/ProgressSteps.h"
#include "library/VolumeHeadStart.h"
#include "render/VolumeTexture.h"
#include "volume/Volume.h"

#include <QtCore/QThreadPool>

#include <algorithm>
#include <atomic>
#include <set>
#include <utility>

namespace quor::library {

// One running volume build, shared by its callers. volume() registers it in m_volumeBuildTasks,
// and later requests for the same series join as waiters instead of building again. A pool worker
// or an adopted head start makes the result and hands it to the mailbox; the posted function
// updates the cache and then answers the waiters on the main thread. Textures follow the same path
// after their volume is ready, and segmentations use a similar task. The maps and waiter lists
// belong to the main thread; workers share only the cancellation and the progress flag.
struct SeriesCaches::VolumeBuildJob {
    struct Waiter {
        Request request;
        std::function<void(VolumeResult)> done;
        Progress progress;
    };
    // Tells this build from a later one under the same series ID. After release and a new request,
    // the old worker may still deliver, and its generation no longer matches the map's entry.
    core::Uuid generation = core::Uuid::random();
    std::shared_ptr<volume::VolumeWorkCancellation> cancellation = std::make_shared<volume::VolumeWorkCancellation>();
    std::vector<Waiter> waiters;
    /// Set on the main thread once a waiter listens to the progress: until then the
    /// worker posts none.
    std::atomic<bool> wantsProgress = false;
};

// The texture counterpart of VolumeBuildJob, without progress. Its waiters receive a plain
// pointer, where null stands for failure and cancellation alike.
struct SeriesCaches::TextureBuildJob {
    struct Waiter {
        Request request;
        std::function<void(TexturePtr)> done;
    };
    core::Uuid generation = core::Uuid::random();
    std::shared_ptr<volume::VolumeWorkCancellation> cancellation = std::make_shared<volume::VolumeWorkCancellation>();
    std::vector<Waiter> waiters;
};

namespace {

// A higher priority leaves the pool's queue earlier but does not interrupt running work. The work
// should not let an exception escape, which is why the builds here go through runGuarded.
void runInBackground(std::function<void()> work, int priority = 0)
{
    QThreadPool::globalInstance()->start(std::move(work), priority);
}

/// A volume build that threw, in the build's own terms: out of memory is the study too
/// large for this computer (about the size of its voxels), anything else slices that did
/// not decode.
SeriesCaches::BuildError buildFailure(const desktop::BackgroundFailure& failure, const dicom::DicomFileList& files)
{
    using BuildError = SeriesCaches::BuildError;
    const auto total = static_cast<std::int64_t>(files.size());
    if (failure.kind != desktop::BackgroundFailure::Kind::outOfMemory)
        return BuildError::sliceDecodeFailed(total, total);
    std::int64_t megabytes = 0;
    if (!files.empty() && files.front()) {
        const dicom::PixelFormat& format = files.front()->metadata().pixelFormat;
        // Two bytes a voxel, sized by the first slice: 500 slices of 512 × 512 give 250. The
        // factors are 64-bit so the product does not overflow an int, and dividing last keeps
        // slices under a megabyte from rounding to zero one by one. A missing first slice leaves
        // 0, which is raised to 1 below.
        megabytes = total * std::int64_t{format.rows} * std::int64_t{format.columns} * 2 / (std::int64_t{1} << 20);
    }
    return BuildError::insufficientMemory(std::max<std::int64_t>(megabytes, 1));
}

/// Builds the volume of `files` on the calling worker; a build that throws ends in its
/// failure's words instead of ending the program.
SeriesCaches::VolumeResult guardedBuild(const SeriesCaches::Engines& engines, const dicom::DicomFileList& files,
                                        const SeriesCaches::Progress& progress,
                                        const std::shared_ptr<volume::VolumeWorkCancellation>& cancellation)
{
    using BuildError = SeriesCaches::BuildError;
    auto run = [&]() -> SeriesCaches::VolumeResult {
        if (!engines.buildVolume)
            return std::unexpected(BuildError::of(BuildError::Kind::empty));
        if (cancellation->isCancelled())
            return std::unexpected(BuildError::of(BuildError::Kind::cancelled));
        // The lambda owns a share of the cancellation, so the flag stays valid for as long as the
        // engine keeps the function.
        auto built = engines.buildVolume(files, progress, [cancellation] { return cancellation->isCancelled(); });
        if (!built)
            return std::unexpected(built.error());
        return std::make_shared<const volume::Volume>(std::move(*built));
    };
    auto guarded = desktop::runGuarded("volume build", run);
    // There are two layers of failure: an error the engine returned is inside the guarded value
    // and passes through unchanged; only a build that threw has an outer error, which buildFailure
    // translates.
    return guarded ? std::move(*guarded) : std::unexpected(buildFailure(guarded.error(), files));
}

bool callerGone(const SeriesCaches::Request& request)
{
    // A QPointer becomes null when its object is destroyed, which looks the same as never having
    // had one. hasContext separates the two: a request made without a context is never regarded as
    // gone.
    return request.hasContext && !request.context;
}

bool callerCancelled(const SeriesCaches::Request& request)
{
    return request.cancellation && request.cancellation->isCancelled();
}

} // namespace

SeriesCaches::Request SeriesCaches::requestFrom(QObject* context,
                                                std::shared_ptr<volume::VolumeWorkCancellation> cancellation)
{
    return Request{QPointer<QObject>(context), std::move(cancellation), context != nullptr};
}

SeriesCaches::SeriesCaches(Engines engines, std::weak_ptr<MainThreadMailbox> mailbox,
                           std::function<bool(const std::string&)> isKept)
    : m_engines(std::move(engines)), m_mailbox(std::move(mailbox)), m_isKept(std::move(isKept))
{
}

SeriesCaches::~SeriesCaches()
{
    // Only asks the workers to stop and does not wait for them. Waiters are not called from here.
    for (const auto& [key, job] : m_volumeBuildTasks)
        job->cancellation->cancel();
    for (const auto& [key, job] : m_texBuildTasks)
        job->cancellation->cancel();
    for (const auto& [key, task] : m_segmentationTasks) {
        task->m_cancelled = true;
        task->m_cancellation->cancel();
    }
}

// Forgets everything held for the series and cancels its work. Jobs leave the maps at once, so a
// new request can start afresh without joining a cancelled build. Their waiters are not dropped:
// the worker's delivery still holds the job and answers them, while the generation check keeps its
// result out of the cache.
void SeriesCaches::release(const std::string& seriesID)
{
    if (auto job = m_volumeBuildTasks.extract(seriesID))
        job.mapped()->cancellation->cancel();
    if (auto job = m_texBuildTasks.extract(seriesID))
        job.mapped()->cancellation->cancel();
    m_volumeCache.erase(seriesID);
    m_volumeTexCache.erase(seriesID);
    if (auto task = m_segmentationTasks.extract(seriesID)) {
        task.mapped()->m_cancelled = true;
        task.mapped()->m_cancellation->cancel();
    }
    m_segmentationResults.erase(seriesID);
}

SeriesCaches::VolumePtr SeriesCaches::cachedVolume(const std::string& seriesID) const
{
    const auto found = m_volumeCache.find(seriesID);
    return found != m_volumeCache.end() ? found->second : nullptr;
}

SeriesCaches::TexturePtr SeriesCaches::cachedTexture(const std::string& seriesID) const
{
    const auto found = m_volumeTexCache.find(seriesID);
    return found != m_volumeTexCache.end() ? found->second : nullptr;
}

bool SeriesCaches::isBuildingVolume(const std::string& seriesID) const
{
    return m_volumeBuildTasks.contains(seriesID);
}

bool SeriesCaches::isBuildingTexture(const std::string& seriesID) const
{
    return m_texBuildTasks.contains(seriesID);
}

std::optional<core::Uuid> SeriesCaches::volumeGeneration(const std::string& seriesID) const
{
    const auto found = m_volumeBuildTasks.find(seriesID);
    return found != m_volumeBuildTasks.end() ? std::optional(found->second->generation) : std::nullopt;
}

std::shared_ptr<VolumeHeadStart> SeriesCaches::headStart() const
{
    // Series already cached or being built are skipped, since a head start on them would repeat
    // that work. The set is a snapshot; builds that start later are handled in volume(), which
    // cancels a head start it does not adopt.
    std::set<std::string> skipped;
    for (const auto& [key, volume] : m_volumeCache)
        skipped.insert(key);
    for (const auto& [key, job] : m_volumeBuildTasks)
        skipped.insert(key);
    return std::make_shared<VolumeHeadStart>(
        [engines = m_engines](const dicom::DicomFileList& files, const Progress& progress,
                              const std::shared_ptr<volume::VolumeWorkCancellation>& cancellation) {
            return guardedBuild(engines, files, progress, cancellation);
        },
        std::move(skipped));
}

// Answers from the cache, joins a running build, adopts the head start or starts a worker, in that
// order. A cached volume calls `done` before this method returns, so callers must be ready for an
// immediate answer; the other ways answer later through the mailbox.
void SeriesCaches::volume(const dicom::DicomSeriesPtr& series, Request request, std::function<void(VolumeResult)> done,
                          Progress progress, const std::shared_ptr<VolumeHeadStart>& headStart)
{
    const std::string key = series->id();
    // A head start that is not adopted would build a second volume for nobody.
    const auto declineHeadStart = [&headStart] {
        if (headStart)
            headStart->cancel();
    };
    if (const VolumePtr cached = cachedVolume(key)) {
        declineHeadStart();
        done(cached);
        return;
    }
    if (const auto running = m_volumeBuildTasks.find(key); running != m_volumeBuildTasks.end()) {
        declineHeadStart();
        // A caller joining the build hears its progress from then on, as the first does.
        if (progress)
            running->second->wantsProgress = true;
        running->second->waiters.push_back({std::move(request), std::move(done), std::move(progress)});
        return;
    }

    auto job = std::make_shared<VolumeBuildJob>();
    std::weak_ptr<MainThreadMailbox> mailbox = m_mailbox;
    const Progress reportProgress = [mailbox, weakJob = std::weak_ptr<VolumeBuildJob>(job),
                                     steps = std::make_shared<ProgressSteps>()](std::int64_t doneCount,
                                                                                std::int64_t total) {
        const auto running = weakJob.lock();
        // The wish for progress is tested before admit, so unheard reports do not use up steps and
        // the first one after a listener joins passes at once. With 800 slices the step is 8:
        // after 16 was let through, the next report to pass is 24 or later, or the last one.
        if (!running || !running->wantsProgress || !steps->admit(doneCount, total))
            return;
        if (auto box = mailbox.lock()) {
            box->post([weakJob, doneCount, total] {
                // The job is held weakly, so a queued report does not keep a finished job alive.
                // Reports delivered after the waiters were taken find an empty list.
                const auto listening = weakJob.lock();
                if (!listening)
                    return;
                // By index: a listener may ask for the volume again and join this job.
                for (std::size_t i = 0; i < listening->waiters.size(); ++i) {
                    const VolumeBuildJob::Waiter& waiter = listening->waiters[i];
                    // The callback is copied before the call: a listener that joins this job may
                    // make the vector reallocate, which would destroy the stored function while it
                    // runs.
                    if (waiter.progress && !callerGone(waiter.request))
                        Progress(waiter.progress)(doneCount, total);
                }
            });
        }
    };
    job->wantsProgress = static_cast<bool>(progress);
    job->waiters.push_back({std::move(request), std::move(done), std::move(progress)});
    // Registered before any work starts, so that finishVolumeBuild finds the entry and compares
    // its generation.
    m_volumeBuildTasks[key] = job;

    // The result reaches the waiters on the main thread, through the mailbox.
    auto deliver = [this, mailbox, key, job](VolumeResult result) {
        // If the mailbox is gone, the result is dropped and no waiter is called. The worker itself
        // does not touch `this`; only the posted function does.
        auto box = mailbox.lock();
        if (!box)
            return;
        box->post([this, key, job, result = std::move(result)] {
            // Must come before the waiters: it removes the job and fills the cache, so a waiter
            // that asks for the same series again gets the cached volume or a new build instead of
            // joining a finished job.
            finishVolumeBuild(result, key, job);
            // The list is taken out first, so callbacks cannot change the vector being walked.
            for (auto& waiter : std::exchange(job->waiters, {})) {
                if (callerGone(waiter.request))
                    continue;
                // Cancelling one request only changes that caller's answer; the shared build goes
                // on for the others.
                if (callerCancelled(waiter.request))
                    waiter.done(std::unexpected(BuildError::of(BuildError::Kind::cancelled)));
                else
                    waiter.done(result);
            }
        });
    };
    if (headStart && headStart->adopt(key, reportProgress, deliver)) {
        // From here on release and the destructor must reach the head start's own flag; cancelling
        // the job's original one would not stop the adopted build.
        job->cancellation = headStart->cancellation();
        return;
    }
    declineHeadStart();
    runInBackground([engines = m_engines, files = series->files(), job, reportProgress, deliver] {
        deliver(guardedBuild(engines, files, reportProgress, job->cancellation));
    });
}

void SeriesCaches::finishVolumeBuild(const VolumeResult& result, const std::string& key,
                                     const std::shared_ptr<VolumeBuildJob>& job)
{
    const auto current = m_volumeBuildTasks.find(key);
    // A released job has no entry, and a restarted series has one with another generation. In both
    // cases the late result must neither fill the cache nor remove the newer job.
    if (current == m_volumeBuildTasks.end() || current->second->generation != job->generation)
        return;
    m_volumeBuildTasks.erase(current);
    // Failures are not cached, so the next request builds again.
    if (job->cancellation->isCancelled() || !result)
        return;
    m_volumeCache[key] = *result;
    evictUnusedVolumes(key);
}

void SeriesCaches::evictUnusedVolumes(const std::string& keep)
{
    // A finished volume that is not itself kept pushes nothing out.
    if (m_isKept(keep))
        return;
    // The keys are copied first because release erases from the maps that are walked here. Series
    // with only a texture left are added by the second loop, without listing a series twice.
    std::vector<std::string> keys;
    for (const auto& [key, volume] : m_volumeCache)
        keys.push_back(key);
    for (const auto& [key, texture] : m_volumeTexCache) {
        if (!m_volumeCache.contains(key))
            keys.push_back(key);
    }
    for (const std::string& key : keys) {
        if (key != keep && !m_isKept(key))
            release(key);
    }
}

// Needs the volume first, so a request may pass through two background builds. `done` gets null
// when the volume fails or the caller cancelled, and is not called at all once the caller's
// context is destroyed.
void SeriesCaches::volumeTexture(const dicom::DicomSeriesPtr& series, Request request,
                                 std::function<void(TexturePtr)> done)
{
    const std::string key = series->id();
    if (const TexturePtr cached = cachedTexture(key)) {
        done(cached);
        return;
    }
    if (const auto running = m_texBuildTasks.find(key); running != m_texBuildTasks.end()) {
        running->second->waiters.push_back({std::move(request), std::move(done)});
        return;
    }
    // The volume request carries no context of its own: the texture waiter decides below.
    volume(series, Request{}, [this, series, request, done = std::move(done)](VolumeResult built) mutable {
        if (callerGone(request))
            return;
        if (!built || callerCancelled(request)) {
            done(nullptr);
            return;
        }
        // Looked up again because time has passed since the first check while the volume was being
        // built.
        if (const TexturePtr cached = cachedTexture(series->id())) {
            done(cached);
            return;
        }
        startTextureJob(series, *built, std::move(request), std::move(done));
    });
}

void SeriesCaches::startTextureJob(const dicom::DicomSeriesPtr& series, const VolumePtr& volume, Request request,
                                   std::function<void(TexturePtr)> done)
{
    const std::string key = series->id();
    auto job = std::make_shared<TextureBuildJob>();
    job->waiters.push_back({std::move(request), std::move(done)});
    m_texBuildTasks[key] = job;
    // The GPU context can only be made on this (the GUI) thread; a worker that asked
    // first would be told there is none and fall back to the CPU.
    desktop::GpuContext::shared();
    std::weak_ptr<MainThreadMailbox> mailbox = m_mailbox;
    runInBackground([this, mailbox, make = m_engines.makeTexture, volume, key, job] {
        // `volume` is captured as a shared pointer, so the voxels stay alive during the upload
        // even if the cache evicts the series meanwhile.
        const auto cancellation = job->cancellation;
        auto run = [&]() -> TexturePtr {
            if (!make || cancellation->isCancelled())
                return nullptr;
            return make(*volume, [cancellation] { return cancellation->isCancelled(); });
        };
        // A texture that could not be made is none: the screens draw on the processor.
        TexturePtr texture = desktop::runGuarded("volume texture", run).value_or(nullptr);
        auto box = mailbox.lock();
        if (!box)
            return;
        box->post([this, key, job, texture] {
            finishTextureBuild(texture, key, job);
            for (auto& waiter : std::exchange(job->waiters, {})) {
                if (!callerGone(waiter.request))
                    waiter.done(callerCancelled(waiter.request) ? nullptr : texture);
            }
        });
    });
}

void SeriesCaches::finishTextureBuild(const TexturePtr& texture, const std::string& key,
                                      const std::shared_ptr<TextureBuildJob>& job)
{
    const auto current = m_texBuildTasks.find(key);
    // As for volumes, a texture from a released or superseded job is not stored, though that job's
    // own waiters still receive it.
    if (current == m_texBuildTasks.end() || current->second->generation != job->generation)
        return;
    m_texBuildTasks.erase(current);
    if (job->cancellation->isCancelled() || !texture)
        return;
    m_volumeTexCache[key] = texture;
}

// Main thread only, like the code that finishes the task; m_finished and m_waiters have no lock.
// On a finished task `done` runs before this returns, possibly with null.
void SeriesCaches::SegmentationTask::whenFinished(QObject* context, std::function<void(SegmentationPtr)> done)
{
    if (m_finished) {
        done(m_result);
        return;
    }
    m_waiters.push_back({QPointer<QObject>(context), context != nullptr, std::move(done)});
}

SeriesCaches::SegmentationTaskPtr SeriesCaches::segmentationTask(const std::string& seriesID, VolumePtr volume,
                                                                 int priority)
{
    // Finished tasks stay in the map until release, so a repeated request gets the same task with
    // its result, and a null result is not computed again. The volume and priority of such a
    // repeated call are ignored.
    if (const auto found = m_segmentationTasks.find(seriesID); found != m_segmentationTasks.end())
        return found->second;
    auto task = std::make_shared<SegmentationTask>();
    m_segmentationTasks[seriesID] = task;
    std::weak_ptr<MainThreadMailbox> mailbox = m_mailbox;
    runInBackground(
        [this, mailbox, segment = m_engines.segment, volume = std::move(volume), seriesID, task,
         cancellation = task->m_cancellation] {
            auto run = [&]() -> SegmentationPtr {
                return segment && volume && !cancellation->isCancelled() ? segment(*volume, *cancellation) : nullptr;
            };
            // A segmentation that threw is no segmentation, as when the model finds nothing.
            SegmentationPtr result = desktop::runGuarded("segmentation", run).value_or(nullptr);
            auto box = mailbox.lock();
            if (!box)
                return;
            box->post([this, seriesID, task, result] {
                // Set before the waiters run, so a callback that calls whenFinished again is
                // answered at once instead of being added to a list that is no longer served.
                task->m_finished = true;
                task->m_result = result;
                const auto current = m_segmentationTasks.find(seriesID);
                // Only the task still registered may store its result; one that was released, or
                // replaced after that, would bring back data already dropped. Its waiters are
                // answered either way.
                if (result && !task->m_cancelled && current != m_segmentationTasks.end() && current->second == task)
                    m_segmentationResults[seriesID] = result;
                for (auto& waiter : std::exchange(task->m_waiters, {})) {
                    if (waiter.context || !waiter.hasContext)
                        waiter.done(result);
                }
            });
        },
        priority);
    return task;
}

SeriesCaches::SegmentationPtr SeriesCaches::segmentationResult(const std::string& seriesID) const
{
    const auto found = m_segmentationResults.find(seriesID);
    return found != m_segmentationResults.end() ? found->second : nullptr;
}

} // namespace quor::library
