// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PaneFrameLink.h"

#include "ui/FrameTicker.h"

namespace quor::workspace {
namespace {

// Adapts the UI kit's frame ticker to the start/stop link: each tick runs the callback given to
// `start`, which must hold a target because it is called unchecked, and the ticker's float
// argument is dropped.
class TickerFrameLink final : public PaneFrameLink {
public:
    explicit TickerFrameLink(QWidget* host) : ticker_(host) {}
    void start(std::function<void()> onFrame) override
    {
        ticker_.start([onFrame = std::move(onFrame)](float) { onFrame(); });
    }
    void stop() override { ticker_.stop(); }
    bool isRunning() const override { return ticker_.isRunning(); }

private:
    ui::FrameTicker ticker_;
};

} // namespace

std::unique_ptr<PaneFrameLink> PaneFrameLink::forWidget(QWidget* host)
{
    return std::make_unique<TickerFrameLink>(host);
}

} // namespace quor::workspace
