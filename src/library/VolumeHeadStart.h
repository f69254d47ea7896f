// SPDX-License-Identifier: LicenseRef-Quor
// A volume build begun on the worker that scanned the study, before the main thread hears of it.
#pragma once

#include "dicom/DicomSeries.h"
#include "volume/VolumeBuilder.h"
#include "volume/VolumeWorkCancellation.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace quor::volume {
struct Volume;
}

namespace quor::library {

/// The build of an opened study's volume, started by the worker that scanned it right
/// after the scan: handing the scan to the main thread first made the build wait until
/// that thread was free, often in the middle of painting the loading state (2-7 ms on a
/// loaded machine). `SeriesCaches::volume` adopts it as the series' build job; one that
/// nobody adopts is cancelled and its volume dropped. Thread-safe.
class VolumeHeadStart {
public:
    using VolumePtr = std::shared_ptr<const volume::Volume>;
    using BuildError = volume::VolumeBuilder::BuildError;
    using VolumeResult = std::expected<VolumePtr, BuildError>;
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;
    /// Builds the volume of the files, stopping once the cancellation is raised.
    using Build = std::function<VolumeResult(const dicom::DicomFileList&, const Progress&,
                                             const std::shared_ptr<volume::VolumeWorkCancellation>&)>;

    /// `skipped` are the series whose volumes were cached or being built when the study was
    /// asked for: their screens take those, so no second volume is built beside them.
    VolumeHeadStart(Build build, std::set<std::string> skipped);

    /// Worker: takes `series` as the one to build; false (and nothing is built) when there is
    /// none, it has no files, is skipped, or the head start was cancelled or took one before.
    bool claim(const dicom::DicomSeriesPtr& series);
    /// Worker: builds the claimed series here (nothing when none was claimed) and hands the
    /// result to the adopter, now or once it adopts.
    void run();
    /// Any thread: the build stops (or never starts) and its result goes to no one.
    void cancel();

    /// Main thread: takes over the build of `seriesID`. `progress` hears it from now on (on the
    /// building worker) and `done` gets its result once, on the worker that ends it or here when
    /// it has ended. False when the claimed series is another one or none, or the head start was
    /// cancelled or adopted before: the caller builds on its own.
    bool adopt(const std::string& seriesID, Progress progress, std::function<void(VolumeResult)> done);
    /// What stops the build; the adopter's job raises it to cancel.
    const std::shared_ptr<volume::VolumeWorkCancellation>& cancellation() const { return m_cancellation; }

private:
    const Build m_build;
    const std::set<std::string> m_skipped;
    const std::shared_ptr<volume::VolumeWorkCancellation> m_cancellation =
        std::make_shared<volume::VolumeWorkCancellation>();
    mutable std::mutex m_mutex;
    dicom::DicomSeriesPtr m_series;
    bool m_adopted = false;
    bool m_ran = false;
    std::optional<VolumeResult> m_result;
    Progress m_progress;
    std::function<void(VolumeResult)> m_done;
};

} // namespace quor::library
