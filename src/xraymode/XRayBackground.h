// SPDX-License-Identifier: LicenseRef-Quor
// Work of the X-ray mode that runs off the main thread and answers on it.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace quor::xraymode {

/// Runs `work` on the shared pool and then `then(result)` on the main thread, but only
/// while `context` is alive; a result that arrives after it went away is dropped.
template <typename Work, typename Then> void runInBackground(QObject* context, Work work, Then then)
{
    using Result = std::invoke_result_t<Work&>;
    QPointer<QObject> guard(context);
    auto job = std::make_shared<std::pair<Work, Then>>(std::move(work), std::move(then));
    QThreadPool::globalInstance()->start([guard, job] {
        auto result = std::make_shared<Result>(job->first());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, job, result] {
                if (guard)
                    job->second(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace quor::xraymode
