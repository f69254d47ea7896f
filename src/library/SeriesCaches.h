// SPDX-License-Identifier: LicenseRef-Quor
// The per-series volumes, GPU textures and segmentations of the library store, with their jobs.
#pragma once

#include "core/Uuid.h"
#include "dicom/DicomSeries.h"
#include "library/SegmentationResult.h"
#include "volume/VolumeBuilder.h"
#include "volume/VolumeWorkCancellation.h"

#include <QtCore/QPointer>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace quor::volume {
struct Volume;
}
namespace quor::render {
class VolumeTexture;
}

namespace quor::library {

class MainThreadMailbox;
class VolumeHeadStart;

/// Per series id, the built volumes, GPU textures and segmentations, with the
/// background jobs that fill them. A volume is built at most once per series while
/// it is cached or being built, however many callers ask. Every job carries a
/// generation UUID and a `VolumeWorkCancellation`, so a job that was released or
/// replaced stores nothing and a released build stops early. Main thread only; the
/// engines run on the global thread pool and results come back through the mailbox.
class SeriesCaches {
public:
    using VolumePtr = std::shared_ptr<const volume::Volume>;
    using TexturePtr = std::shared_ptr<const render::VolumeTexture>;
    using SegmentationPtr = std::shared_ptr<const SegmentationResult>;
    using BuildError = volume::VolumeBuilder::BuildError;
    using VolumeResult = std::expected<VolumePtr, BuildError>;
    using StopCheck = std::function<bool()>;
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

    /// The engines the caches run (on worker threads); tests replace them.
    struct Engines {
        /// Builds the volume of a series' files.
        std::function<std::expected<volume::Volume, BuildError>(const std::vector<dicom::DicomFilePtr>&,
                                                                const Progress&, const StopCheck&)>
            buildVolume;
        /// Uploads a volume to the GPU; nothing when it cannot.
        std::function<TexturePtr(const volume::Volume&, const StopCheck&)> makeTexture;
        /// Segments the anatomy of a volume; nothing when it cannot or once the cancellation
        /// is raised (the series was released: its tab closed, the store ended).
        std::function<SegmentationPtr(const volume::Volume&, const volume::VolumeWorkCancellation&)> segment;
    };

    /// `context`, when given, is the requester: once it is destroyed its callback is
    /// not called. A caller whose `cancellation` is raised gets a cancellation
    /// (volume) or nothing (texture); the shared job goes on.
    struct Request {
        QPointer<QObject> context;
        std::shared_ptr<volume::VolumeWorkCancellation> cancellation;
        bool hasContext = false;
    };
    static Request requestFrom(QObject* context,
                               std::shared_ptr<volume::VolumeWorkCancellation> cancellation = nullptr);

    /// The running segmentation of one series: finished or not, and its result.
    /// Shared by the caches and whoever asked; main thread only.
    class SegmentationTask {
    public:
        bool isFinished() const { return m_finished; }
        const SegmentationPtr& result() const { return m_result; }
        /// Runs `done` with the result on the main thread when the task finishes
        /// (at once when it has), unless `context` (when given) is gone by then.
        void whenFinished(QObject* context, std::function<void(SegmentationPtr)> done);

    private:
        friend class SeriesCaches;
        struct Waiter {
            QPointer<QObject> context;
            bool hasContext = false;
            std::function<void(SegmentationPtr)> done;
        };
        bool m_finished = false;
        bool m_cancelled = false;
        // Raised with `m_cancelled`: the run stops between slices instead of keeping the
        // cores, the volume and the quit waiting for a result nobody takes.
        std::shared_ptr<volume::VolumeWorkCancellation> m_cancellation =
            std::make_shared<volume::VolumeWorkCancellation>();
        SegmentationPtr m_result;
        std::vector<Waiter> m_waiters;
    };
    using SegmentationTaskPtr = std::shared_ptr<SegmentationTask>;

    /// `isKept` tells which series must keep their volumes (those with an open tab);
    /// a volume built for any other series evicts the unkept ones.
    SeriesCaches(Engines engines, std::weak_ptr<MainThreadMailbox> mailbox,
                 std::function<bool(const std::string& seriesID)> isKept);
    /// Cancels every running job.
    ~SeriesCaches();
    SeriesCaches(const SeriesCaches&) = delete;
    SeriesCaches& operator=(const SeriesCaches&) = delete;

    /// The series' volume: from the cache (`done` runs at once), from the running
    /// build, or from a new build. A caller of a new or a running build hears its
    /// progress in `progress` on the main thread from then on. A new build is `headStart`'s
    /// when it claimed this series (the build the scanning worker began); a head start this
    /// call does not adopt is cancelled.
    void volume(const dicom::DicomSeriesPtr& series, Request request, std::function<void(VolumeResult)> done,
                Progress progress = {}, const std::shared_ptr<VolumeHeadStart>& headStart = nullptr);
    /// A build a worker may begin before this thread hears of its series, with the caches'
    /// engine; it skips the series whose volumes are cached or being built now.
    std::shared_ptr<VolumeHeadStart> headStart() const;
    /// The series' volume on the GPU; nothing when it cannot be built or uploaded.
    void volumeTexture(const dicom::DicomSeriesPtr& series, Request request, std::function<void(TexturePtr)> done);
    /// The series' segmentation task: the stored one, finished or not, or a new one
    /// at `priority` (thread-pool order) over `volume`.
    SegmentationTaskPtr segmentationTask(const std::string& seriesID, VolumePtr volume, int priority = 0);
    SegmentationPtr segmentationResult(const std::string& seriesID) const;
    /// Cancels the series' jobs and drops its volume, texture and segmentation.
    void release(const std::string& seriesID);

    VolumePtr cachedVolume(const std::string& seriesID) const;
    TexturePtr cachedTexture(const std::string& seriesID) const;
    bool isBuildingVolume(const std::string& seriesID) const;
    bool isBuildingTexture(const std::string& seriesID) const;
    /// The current generation of the series' volume job, if one runs.
    std::optional<core::Uuid> volumeGeneration(const std::string& seriesID) const;

private:
    struct VolumeBuildJob;
    struct TextureBuildJob;

    void finishVolumeBuild(const VolumeResult& result, const std::string& key,
                           const std::shared_ptr<VolumeBuildJob>& job);
    void finishTextureBuild(const TexturePtr& texture, const std::string& key,
                            const std::shared_ptr<TextureBuildJob>& job);
    void startTextureJob(const dicom::DicomSeriesPtr& series, const VolumePtr& volume, Request request,
                         std::function<void(TexturePtr)> done);
    void evictUnusedVolumes(const std::string& keep);

    Engines m_engines;
    std::weak_ptr<MainThreadMailbox> m_mailbox;
    std::function<bool(const std::string&)> m_isKept;

    std::map<std::string, VolumePtr> m_volumeCache;
    std::map<std::string, TexturePtr> m_volumeTexCache;
    std::map<std::string, std::shared_ptr<VolumeBuildJob>> m_volumeBuildTasks;
    std::map<std::string, std::shared_ptr<TextureBuildJob>> m_texBuildTasks;
    std::map<std::string, SegmentationTaskPtr> m_segmentationTasks;
    std::map<std::string, SegmentationPtr> m_segmentationResults;
};

} // namespace quor::library
