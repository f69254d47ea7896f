// SPDX-License-Identifier: LicenseRef-Quor
// A frame link that tests step by hand.
#pragma once

#include "workspace/panes/PaneFrameLink.h"

#include <functional>

namespace quor::workspace::testing {

/// Frames come only when the test calls `frame()`; `starts` counts the starts.
class FakeFrameLink final : public PaneFrameLink {
public:
    void start(std::function<void()> onFrame) override
    {
        callback = std::move(onFrame);
        ++starts;
    }
    void stop() override { callback = nullptr; }
    bool isRunning() const override { return static_cast<bool>(callback); }
    /// Runs one display frame when the link runs; answers whether it ran.
    bool frame()
    {
        if (!callback)
            return false;
        auto copy = callback;
        copy();
        return true;
    }

    std::function<void()> callback;
    int starts = 0;
};

} // namespace quor::workspace::testing
