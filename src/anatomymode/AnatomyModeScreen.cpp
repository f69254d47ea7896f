// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomymode/AnatomyModeScreen.h"

#include "anatomymode/AnatomyModeView.h"
#include "shell/DetailArea.h"
#include "shell/KeepAliveHost.h"

namespace quor::anatomymode {

// Builds the anatomy screen's widget for one series and keeps it in step with its surroundings.
// The host's activity and the detail area's pill edge are each read once for their present value
// and then connected for later changes; without a store or a series the result is null.
QWidget* makeAnatomyModeScreen(const shell::ModeScreenContext& context)
{
    if (!context.store || !context.series)
        return nullptr;
    auto* view = new AnatomyModeView(context.series, *context.store);
    if (context.host) {
        view->setRendererActive(context.host->rendererActive());
        QObject::connect(context.host, &shell::KeepAliveHost::rendererActiveChanged, view,
                         &AnatomyModeView::setRendererActive);
    }
    if (context.detail) {
        view->setPillTrailing(context.detail->pillTrailing());
        QObject::connect(context.detail, &shell::DetailArea::pillTrailingChanged, view,
                         &AnatomyModeView::setPillTrailing);
    }
    return view;
}

} // namespace quor::anatomymode
