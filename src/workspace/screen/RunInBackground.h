// SPDX-License-Identifier: LicenseRef-Quor
// One background step of the dental screen: work on the thread pool, result on the screen's thread.
#pragma once

#include "desktop/BackgroundTask.h"

#include <functional>

namespace quor::workspace {

/// Runs `work` on the thread pool at `priority` and `done` with its result, or the
/// failure when it threw, on `context`'s thread; nothing is delivered once
/// `context` is gone.
template <typename Result>
void runInBackground(QObject* context, std::function<Result()> work,
                     std::function<void(desktop::BackgroundResult<Result>)> done, int priority = 0)
{
    desktop::runInBackground("dental view", context, std::move(work), std::move(done), priority);
}

} // namespace quor::workspace
