// SPDX-License-Identifier: LicenseRef-Quor
// The background runner every screen uses: work on a thread pool, its value or the
// reason it has none handed back on the screen's thread.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quor::desktop {

/// Why background work gave no value: it threw (out of memory, a library's own
/// exception). The program goes on; the caller shows `message()` where it shows
/// its other failures.
struct BackgroundFailure {
    enum class Kind { outOfMemory, internalError };
    Kind kind = Kind::internalError;

    /// The Russian sentence for the user.
    std::string message() const;
    bool operator==(const BackgroundFailure&) const = default;
};

template <typename T> using BackgroundResult = std::expected<T, BackgroundFailure>;

/// The failure for the exception being handled, logged under `task` (its text is
/// private). Call only inside a catch block. Never throws.
BackgroundFailure currentExceptionFailure(std::string_view task) noexcept;

/// Calls `work` and gives its value; an exception it throws is logged and becomes
/// the failure, so it never leaves the calling thread. Never throws.
template <typename Work>
auto runGuarded(std::string_view task, Work& work) noexcept -> BackgroundResult<std::invoke_result_t<Work&>>
{
    using Value = std::invoke_result_t<Work&>;
    try {
        if constexpr (std::is_void_v<Value>) {
            work();
            return {};
        } else {
            return BackgroundResult<Value>(work());
        }
    } catch (...) {
        return std::unexpected(currentExceptionFailure(task));
    }
}

/// Runs `work` on `pool` (the global pool when null) at `priority` and hands its
/// value, or the failure when it threw, to `done` as a `BackgroundResult` on the
/// thread of `context`. Nothing is delivered once `context` is gone; without a
/// context the result lands on the application's thread. `task` names the work in
/// the log. Values may be move-only.
template <typename Work, typename Done>
void runInBackground(std::string_view task, QObject* context, Work work, Done done, int priority = 0,
                     QThreadPool* pool = nullptr)
{
    using Value = std::invoke_result_t<Work&>;
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    // A context on the application's thread is asked for on that thread only: a worker
    // that posted to it could do so while the main thread frees it, and the event would
    // then be delivered to freed memory. The answer goes to the application object.
    const QCoreApplication* app = QCoreApplication::instance();
    const bool viaApplication = !hasContext || (app && context->thread() == app->thread());
    QThreadPool* target = pool ? pool : QThreadPool::globalInstance();
    target->start(
        [name = std::string(task), hasContext, viaApplication, guard, work = std::move(work),
         done = std::move(done)]() mutable {
            auto result = std::make_shared<BackgroundResult<Value>>(runGuarded(name, work));
            QObject* receiver = viaApplication ? QCoreApplication::instance() : guard.data();
            if (!receiver)
                return;
            QMetaObject::invokeMethod(
                receiver,
                [hasContext, guard, done = std::move(done), result]() mutable {
                    if (!hasContext || guard)
                        done(std::move(*result));
                },
                Qt::QueuedConnection);
        },
        priority);
}

} // namespace quor::desktop
