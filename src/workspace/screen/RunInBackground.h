// SPDX-License-Identifier: LicenseRef-Quor
// One background step of the dental screen: work on the thread pool, result on the screen's thread.
#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

#include <functional>

namespace quor::workspace {

/// Runs `work` on the thread pool at `priority` and `done` with its result on
/// `context`'s thread; nothing is delivered once `context` is gone.
template <typename Result>
void runInBackground(QObject* context, std::function<Result()> work, std::function<void(Result)> done,
                     int priority = 0)
{
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start(
        [guard, work = std::move(work), done = std::move(done)]() mutable {
            Result result = work();
            if (!guard)
                return;
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, done = std::move(done), result = std::move(result)]() mutable {
                    if (guard)
                        done(std::move(result));
                },
                Qt::QueuedConnection);
        },
        priority);
}

} // namespace quor::workspace
