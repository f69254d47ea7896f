// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/BackgroundTask.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

#include <QtCore/QDeadlineTimer>

#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quor::desktop {
namespace {

/// Lets queued completions land until `done` holds or five seconds pass.
bool waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(5000);
    // The condition is tested before the deadline, so a result that has already landed counts even
    // when time has run out.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Completions arrive as events on this thread, so blocking here without processing events
        // would never let them run.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Waits up to 5 ms for the pool, which keeps the loop from spinning while the work still
        // runs.
        QThreadPool::globalInstance()->waitForDone(5);
    }
    return true;
}

/// Every line logged while it lives.
class CapturedLog {
public:
    // The sink holds a pointer to this object. That is why copying is deleted and the destructor
    // takes the sink out before the members go.
    CapturedLog()
    {
        platform::setLogCaptureSink([this](const platform::LogRecord& record) {
            // Lines may be logged on a pool thread while the test reads them on its own.
            const std::lock_guard lock(m_mutex);
            m_lines.push_back(record.category + " " + record.message);
        });
    }
    ~CapturedLog() { platform::setLogCaptureSink(nullptr); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Returns a copy made under the lock, so the caller can walk through it while further lines
    // arrive.
    std::vector<std::string> lines() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

struct ThrowingCase {
    const char* name;
    std::function<int()> work;
    BackgroundFailure::Kind kind;
    const char* message;
};

TEST(BackgroundTaskTest, WorkThatThrowsReachesTheCompletionAsAFailure)
{
    // The lambdas state their int result: a body that only throws would be deduced as void, which
    // std::function<int()> does not accept.
    const std::vector<ThrowingCase> cases{
        {"bad_alloc", []() -> int { throw std::bad_alloc(); }, BackgroundFailure::Kind::outOfMemory,
         "Не хватило памяти этого компьютера, операция не выполнена."},
        {"runtime_error", []() -> int { throw std::runtime_error("пациент Иванов, файл /home/x/head.dcm"); },
         BackgroundFailure::Kind::internalError, "Операция прервалась из-за внутренней ошибки."},
        {"not an exception", []() -> int { throw 42; }, BackgroundFailure::Kind::internalError,
         "Операция прервалась из-за внутренней ошибки."},
    };
    for (const ThrowingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the task starts and anew for each case, so the one line expected below can
        // only come from this case.
        const CapturedLog log;
        QObject context;
        // The outer optional says whether the completion has run at all, the inner result whether
        // the work succeeded. Waiting on the outer one lets a failure count as delivered.
        std::optional<BackgroundResult<int>> delivered;
        runInBackground("test", &context, c.work, [&](BackgroundResult<int> result) { delivered = std::move(result); });
        ASSERT_TRUE(waitFor([&] { return delivered.has_value(); }));
        ASSERT_FALSE(delivered->has_value());
        EXPECT_EQ(delivered->error().kind, c.kind);
        EXPECT_EQ(delivered->error().message(), c.message);
        // One line names the task; the exception's own text (patient data, paths) stays private.
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("background task test failed"), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find("Иванов"), std::string::npos) << lines[0];
    }
}

TEST(BackgroundTaskTest, ValuesArriveOnTheContextThreadAndNothingAfterTheContextIsGone)
{
    QObject context;
    // A unique_ptr cannot be copied, so this compiles only if the value is moved all the way from
    // the worker to the completion.
    std::optional<BackgroundResult<std::unique_ptr<int>>> delivered;
    const QThread* deliveredOn = nullptr;
    runInBackground("value", &context, [] { return std::make_unique<int>(7); },
                    [&](BackgroundResult<std::unique_ptr<int>> result) {
                        deliveredOn = QThread::currentThread();
                        delivered = std::move(result);
                    });
    ASSERT_TRUE(waitFor([&] { return delivered.has_value(); }));
    ASSERT_TRUE(delivered->has_value());
    EXPECT_EQ(*delivered->value(), 7);
    EXPECT_EQ(deliveredOn, QThread::currentThread());

    bool late = false;
    {
        // The context dies at the end of this block, perhaps before the work has started.
        QObject gone;
        runInBackground("late", &gone, [] { throw std::bad_alloc(); }, [&](BackgroundResult<void>) { late = true; });
    }
    // First the work is allowed to end, then the pending events run. A completion that wrongly
    // survived its context would have set the flag by the time it is checked.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(late);
}

TEST(BackgroundTaskTest, AContextDestroyedWhileItsWorkFinishesGetsNothingAndLeavesNoEventBehind)
{
    // Screens go while their work ends on the pool: the worker must never post to an
    // object the main thread is freeing (the event would outlive its receiver).
    std::atomic<int> finishedWork = 0;
    // A plain int is enough, since a completion would run on this thread; the counter of finished
    // work is atomic because pool threads raise it.
    int late = 0;
    for (int i = 0; i < 4000; ++i) {
        auto* context = new QObject;
        runInBackground("race", context, [&finishedWork] { return ++finishedWork; },
                        [&late](BackgroundResult<int>) { ++late; });
        // Spread the deletions over the moments the work may end.
        for (int spin = 0; spin < (i % 64) * 20; ++spin)
            (void)finishedWork.load();
        // The spin before this runs from 0 to 63 * 20 = 1260 loads, so over the 4000 rounds the
        // deletion meets the work at many different stages.
        delete context;
        if (i % 256 == 0)
            QCoreApplication::processEvents();
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // Losing the context cancels only the completion; the work itself still runs each time.
    EXPECT_EQ(finishedWork.load(), 4000);
    EXPECT_EQ(late, 0);
}

TEST(BackgroundTaskTest, GuardedRunGivesTheValueOrTheFailureOnTheCallingThread)
{
    auto fine = [] { return std::string("готово"); };
    EXPECT_EQ(runGuarded("inline", fine), std::string("готово"));
    int calls = 0;
    auto counted = [&] { ++calls; };
    // Work without a result has only success to report, so has_value() is the whole answer.
    EXPECT_TRUE(runGuarded("inline", counted).has_value());
    EXPECT_EQ(calls, 1);
    // length_error is not a bad_alloc, so it counts as an internal error although it concerns a
    // container's size.
    auto fails = []() -> std::string { throw std::length_error("vector"); };
    const auto failed = runGuarded("inline", fails);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, BackgroundFailure::Kind::internalError);
}

} // namespace
} // namespace quor::desktop
