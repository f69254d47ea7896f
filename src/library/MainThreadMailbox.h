// SPDX-License-Identifier: LicenseRef-Quor
// Carries work from worker threads to an object on the main thread.
#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QObject>

#include <functional>
#include <mutex>

namespace quor::library {

/// Posts work to run on the thread of `target` (the main thread) in its event queue.
/// Closed when the target dies: whatever arrives later is dropped (queued calls
/// already posted die with the target, as Qt removes an object's events). Workers
/// hold it weakly; thread-safe.
class MainThreadMailbox {
public:
    explicit MainThreadMailbox(QObject* target) : m_target(target) {}

    void post(std::function<void()> work)
    {
        const std::lock_guard lock(m_mutex);
        if (m_target)
            QMetaObject::invokeMethod(m_target, std::move(work), Qt::QueuedConnection);
    }

    void close()
    {
        const std::lock_guard lock(m_mutex);
        m_target = nullptr;
    }

private:
    std::mutex m_mutex;
    QObject* m_target;
};

} // namespace quor::library
