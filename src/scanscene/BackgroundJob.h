// SPDX-License-Identifier: LicenseRef-Quor
// How a scan screen runs a job off the main thread and takes its value back.
#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

#include <functional>

namespace quor::scanscene {

/// Runs `work` on the thread pool and `done` with its value on the window's thread,
/// unless the window is gone by then.
template <typename T>
void inBackground(QObject* context, std::function<T()> work, std::function<void(T)> done)
{
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        T value = work();
        if (!guard)
            return;
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, done = std::move(done), value = std::move(value)]() mutable {
                if (guard)
                    done(std::move(value));
            },
            Qt::QueuedConnection);
    });
}

} // namespace quor::scanscene
