// SPDX-License-Identifier: LicenseRef-Quor
// The checked way back from background work: a generation per job kind, held weakly by
// every result in flight, so a result lands only while it is the latest of a living owner.
#pragma once

#include "desktop/BackgroundTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThreadPool>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace quor::anatomymode {

/// Thread-pool priorities of the background work (higher runs first).
inline constexpr int kUtilityPriority = 0;
inline constexpr int kUserInitiatedPriority = 1;

/// One kind of background job of a screen. `begin` starts a generation and hands out a
/// ticket; `cancel` (or a later `begin`) makes every earlier ticket stale. Tickets hold the
/// gate's state weakly, so a result that arrives after the gate (and the screen owning it)
/// is gone finds no state and is dropped. Main thread only, except that tickets may be
/// carried to any thread and back.
class JobGate {
public:
    struct Ticket {
        std::weak_ptr<std::uint64_t> state;
        std::uint64_t generation = 0;
        /// The gate still lives and no newer generation started (main thread).
        bool isCurrent() const
        {
            const auto current = state.lock();
            return current && *current == generation;
        }
    };

    JobGate() : m_generation(std::make_shared<std::uint64_t>(0)) {}
    JobGate(const JobGate&) = delete;
    JobGate& operator=(const JobGate&) = delete;

    Ticket begin() { return {m_generation, ++*m_generation}; }
    /// Drops the results of every ticket handed out so far.
    void cancel() { ++*m_generation; }
    std::uint64_t generation() const { return *m_generation; }

private:
    std::shared_ptr<std::uint64_t> m_generation;
};

/// Runs `work` on the global thread pool at `priority` and hands its value, or the failure
/// when it threw, to `apply` as a `desktop::BackgroundResult` on the main thread, only while
/// `ticket` is current. The work itself is never cancelled; a stale result is simply dropped.
template <typename Work, typename Apply>
void runInBackground(JobGate::Ticket ticket, int priority, Work work, Apply apply)
{
    QThreadPool::globalInstance()->start(
        [ticket = std::move(ticket), work = std::move(work), apply = std::move(apply)]() mutable {
            auto value = std::make_shared<desktop::BackgroundResult<std::invoke_result_t<Work&>>>(
                desktop::runGuarded("anatomy view", work));
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [ticket = std::move(ticket), value, apply = std::move(apply)]() mutable {
                    if (ticket.isCurrent())
                        apply(std::move(*value));
                },
                Qt::QueuedConnection);
        },
        priority);
}

} // namespace quor::anatomymode
