// SPDX-License-Identifier: LicenseRef-Quor
// An open screen's second write of a save the disk refused, at its close and at the quit question.
#pragma once

#include <functional>

namespace quor::planning {

/// A refused save (a full or read-only disk, the folder held by another copy) leaves the
/// markup only on its screen. Each open screen that saves markup holds one of these: the
/// screen writes again through it when it closes, and the quit question has every open
/// screen write again before it counts the run's changes. Main thread only.
class RefusedSaveRetry {
public:
    /// `writeAgain` repeats the screen's refused saves; it does nothing when the last
    /// saves went through.
    explicit RefusedSaveRetry(std::function<void()> writeAgain);
    ~RefusedSaveRetry();
    RefusedSaveRetry(const RefusedSaveRetry&) = delete;
    RefusedSaveRetry& operator=(const RefusedSaveRetry&) = delete;

    /// The screen closes (its tab, the program): writes again unless the run's changes
    /// were put back at quit. Called first in the screen's teardown, while its markup is
    /// whole; nothing is written through this afterwards.
    void close();

    /// Every open screen writes again what the disk refused it.
    static void writeAgainOnOpenScreens();
    /// The run's changes are put back: no open screen writes its refused saves when it closes.
    static void dropOnOpenScreens();

private:
    std::function<void()> m_writeAgain;
    bool m_dropped = false;
};

} // namespace quor::planning
