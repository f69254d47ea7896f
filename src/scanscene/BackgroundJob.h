// SPDX-License-Identifier: LicenseRef-Quor
// How a scan screen runs a job off the main thread and takes its value back.
#pragma once

#include "desktop/BackgroundTask.h"

#include <functional>

namespace quor::scanscene {

/// Runs `work` on the thread pool and `done` with its value, or the failure when it
/// threw, on the window's thread, unless the window is gone by then.
template <typename T>
void inBackground(QObject* context, std::function<T()> work, std::function<void(desktop::BackgroundResult<T>)> done)
{
    desktop::runInBackground("scan view", context, std::move(work), std::move(done));
}

} // namespace quor::scanscene
