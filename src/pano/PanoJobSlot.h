// SPDX-License-Identifier: LicenseRef-Quor
// One background job of the pano view at a time: its cancellation flag and the
// generation that a result must still carry to be installed.
#pragma once

#include "desktop/BackgroundTask.h"
#include "volume/VolumeWorkCancellation.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace quor::pano {

/// The slot of one kind of job. Starting a job cancels the previous one and moves to a
/// new generation; a result is installed only through `isCurrent` with its ticket, so a
/// result queued before a newer request or a cancellation is dropped. Main thread only.
class PanoJobSlot {
public:
    struct Ticket {
        std::uint64_t generation = 0;
        std::shared_ptr<volume::VolumeWorkCancellation> cancellation;
    };

    Ticket start()
    {
        cancel();
        m_cancellation = std::make_shared<volume::VolumeWorkCancellation>();
        return {m_generation, m_cancellation};
    }
    /// Cancels the running job; its result, even one already queued, is dropped.
    void cancel()
    {
        if (m_cancellation)
            m_cancellation->cancel();
        m_cancellation.reset();
        ++m_generation;
    }
    bool isCurrent(const Ticket& ticket) const
    {
        return ticket.generation == m_generation && ticket.cancellation && !ticket.cancellation->isCancelled();
    }
    bool isRunning() const { return m_cancellation != nullptr; }
    /// Marks the job finished once its result was installed or dropped.
    void finish(const Ticket& ticket)
    {
        if (isCurrent(ticket))
            m_cancellation.reset();
    }
    std::uint64_t generation() const { return m_generation; }

private:
    std::uint64_t m_generation = 0;
    std::shared_ptr<volume::VolumeWorkCancellation> m_cancellation;
};

/// Runs `work(cancellation)` on the thread pool after `delay` (a cancellable pause) and
/// hands its result, or the failure when it threw, to `install` as a
/// `desktop::BackgroundResult` on the main thread while the ticket is current. Nothing
/// is delivered once `context` (the owner of `slot`) is gone.
template <typename Work, typename Install>
void runPanoJob(QObject* context, PanoJobSlot& slot, std::chrono::milliseconds delay, Work work, Install install)
{
    const PanoJobSlot::Ticket ticket = slot.start();
    QPointer<QObject> guard(context);
    PanoJobSlot* slotPointer = &slot;
    QThreadPool::globalInstance()->start([ticket, guard, slotPointer, delay, work = std::move(work),
                                          install = std::move(install)]() mutable {
        const auto wakeAt = std::chrono::steady_clock::now() + delay;
        while (std::chrono::steady_clock::now() < wakeAt) {
            if (ticket.cancellation->isCancelled())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (ticket.cancellation->isCancelled())
            return;
        auto run = [&] { return work(ticket.cancellation.get()); };
        auto result = std::make_shared<desktop::BackgroundResult<std::invoke_result_t<decltype(run)&>>>(
            desktop::runGuarded("pano view", run));
        if (ticket.cancellation->isCancelled())
            return;
        // Posted to the application object, which outlives every view; the view itself is
        // checked on the main thread, where it is destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [ticket, guard, slotPointer, result, install = std::move(install)]() mutable {
                if (!guard || !slotPointer->isCurrent(ticket))
                    return;
                slotPointer->finish(ticket);
                install(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace quor::pano
