// SPDX-License-Identifier: LicenseRef-Quor
#include "library/VolumeHeadStart.h"

#include "volume/Volume.h"

#include <utility>

namespace quor::library {

// Lets one volume build start on a worker before anyone asks for its result, and joins it later
// with whoever adopts it. The worker calls claim and then run, while adopt and cancel may arrive
// before, during or after the build. The mutex guards the claimed series, the flags, the kept
// result and the callbacks, and is released before the build or a callback runs. Whichever of run
// and adopt comes second delivers the result.
VolumeHeadStart::VolumeHeadStart(Build build, std::set<std::string> skipped)
    : m_build(std::move(build)), m_skipped(std::move(skipped))
{
}

bool VolumeHeadStart::claim(const dicom::DicomSeriesPtr& series)
{
    if (!m_build || !series || series->files().empty() || m_skipped.contains(series->id()))
        return false;
    const std::lock_guard lock(m_mutex);
    if (m_series || m_cancellation->isCancelled())
        return false;
    m_series = series;
    return true;
}

void VolumeHeadStart::run()
{
    dicom::DicomSeriesPtr series;
    {
        const std::lock_guard lock(m_mutex);
        // A run is used up even when nothing was claimed, so claim has to come first.
        if (m_ran)
            return;
        m_ran = true;
        series = m_series;
    }
    if (!series)
        return;
    // The adopter hears the progress once there is one.
    const Progress relay = [this](std::int64_t done, std::int64_t total) {
        Progress progress;
        {
            const std::lock_guard lock(m_mutex);
            progress = m_progress;
        }
        if (progress)
            progress(done, total);
    };
    VolumeResult result = std::unexpected(BuildError::of(BuildError::Kind::cancelled));
    if (!m_cancellation->isCancelled())
        result = m_build(series->files(), relay, m_cancellation);
    std::function<void(VolumeResult)> done;
    {
        const std::lock_guard lock(m_mutex);
        done = std::exchange(m_done, nullptr);
        m_progress = nullptr;
        // Checked under the same lock that cancel takes after raising the flag: either the flag is
        // seen here and nothing is kept, or cancel drops what was kept.
        if (!done && !m_cancellation->isCancelled())
            m_result = result; // kept for an adopter still to come
    }
    if (done)
        done(std::move(result));
}

void VolumeHeadStart::cancel()
{
    m_cancellation->cancel();
    const std::lock_guard lock(m_mutex);
    m_result.reset();
}

bool VolumeHeadStart::adopt(const std::string& seriesID, Progress progress, std::function<void(VolumeResult)> done)
{
    std::optional<VolumeResult> ended;
    {
        const std::lock_guard lock(m_mutex);
        if (m_adopted || !m_series || m_series->id() != seriesID || m_cancellation->isCancelled())
            return false;
        m_adopted = true;
        if (!m_result) {
            m_progress = std::move(progress);
            m_done = std::move(done);
            return true;
        }
        ended = std::exchange(m_result, std::nullopt);
    }
    // Called after the lock is released, since the mutex is not recursive and a callback that
    // calls cancel would block on it.
    done(std::move(*ended));
    return true;
}

} // namespace quor::library
