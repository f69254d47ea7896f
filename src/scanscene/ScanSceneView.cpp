// SPDX-License-Identifier: LicenseRef-Quor
#include "scanscene/ScanSceneView.h"

#include "scanscene/ScanSceneController.h"

#include <QtGui/QPalette>

namespace quor::scanscene {

ScanSceneGpuView* ScanSceneView::make(QWidget* parent) const
{
    auto* view = new ScanSceneGpuView(parent);
    // Shown until the scene's own backdrop is drawn.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.04f, 0.05f, 0.06f, 1.0f));
    view->setPalette(palette);
    view->setController(controller);
    view->setSession(session);
    if (controller)
        controller->setSceneView(view);
    view->rebuildScene(true);
    return view;
}

void ScanSceneView::update(ScanSceneGpuView& view) const
{
    // The window may hand over another controller.
    view.setController(controller);
    if (controller)
        controller->setSceneView(&view);
    if (view.session() == session) {
        // The view draws models, plane and markers from the session and the controller at
        // each frame and asks for one at their every change: only the sampling is handed on,
        // so an update that changes nothing draws nothing.
        if (controller)
            view.setSamples(qualitySamples(controller->quality()));
        return;
    }
    // Another scan, or the view lost its own: nothing running may reach the new one.
    view.resetWorkers();
    view.setSession(session);
    view.rebuildScene(true);
}

void ScanSceneView::dismantle(ScanSceneGpuView& view) const
{
    view.resetWorkers();
    if (controller && controller->sceneView() == &view)
        controller->setSceneView(nullptr);
}

} // namespace quor::scanscene
