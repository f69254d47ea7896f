// SPDX-License-Identifier: LicenseRef-Quor
// The per-frame callback that an input view starts while it has input to deliver.
#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace quor::workspace {

/// A start/stop source of display frames for one input view. The view starts it when
/// input arrives and stops it after a run of idle frames; tests drive frames by hand.
class PaneFrameLink {
public:
    virtual ~PaneFrameLink() = default;
    /// Makes `onFrame` run once per display frame until `stop`.
    virtual void start(std::function<void()> onFrame) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    /// The link over the UI kit's frame ticker of `host`'s window.
    static std::unique_ptr<PaneFrameLink> forWidget(QWidget* host);
};

} // namespace quor::workspace
