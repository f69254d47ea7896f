// SPDX-License-Identifier: LicenseRef-Quor
#include "scanviewer/ScanCTView.h"

#include "render/AnatomyExplodeRenderer.h"
#include "scanviewer/ScanViewerView.h"
#include "view3d/Volume3DView.h"
#include "volume/Volume.h"

#include <QtGui/QPalette>

#include <memory>

namespace quor::scanviewer {

// Feeds the 3-D pane from the window's state and sends the pane's events back to the window. The
// constructor makes the pane a child and runs a first sync; each later sync joins the state it
// depends on into a text key and hands over a complete new set of inputs only when that key
// differs from the last one. The pane's callbacks change the window, and the change reaches the
// pane again through the next sync. They hold a plain pointer to the window, which must outlive
// them.
ScanCTView::ScanCTView(ScanViewerView& window, QWidget* parent)
    : QWidget(parent), m_window(window), m_pane(new view3d::Volume3DView(nullptr, this))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    sync();
    m_pane->setRendererActive(true);
}

void ScanCTView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The pane sits in no layout, so its size follows this widget only through this call.
    m_pane->setGeometry(rect());
}

void ScanCTView::sync()
{
    // With no CT visible the pane keeps its last inputs and the key stays as it was.
    const std::optional<ScanDisplayedCT> ct = m_window.visibleDisplayedCT();
    if (!ct)
        return;
    const ScanViewerState& state = m_window.state();
    const ScanSceneController& controller = m_window.sceneController();
    // Handing the pane its inputs copies the meshes: only when something it shows changed.
    QStringList keyParts{QString::fromStdString(ct->id.toString()), QString::number(state.registrationIOSRevision),
                         QString::number(state.registrationWindow.center), QString::number(state.registrationWindow.width),
                         QString::number(static_cast<int>(controller.tool())),
                         QString::number(controller.registrationSource().size()),
                         QString::number(controller.registrationTarget().size()),
                         QString::number(controller.registrationRole() ? static_cast<int>(*controller.registrationRole()) : -1),
                         state.ctCameraRequest ? QString::fromStdString(state.ctCameraRequest->id.toString()) : QString(),
                         state.registrationSelectedImplantID
                             ? QString::fromStdString(state.registrationSelectedImplantID->toString())
                             : QString()};
    // The commas keep neighbours apart: counts 1 and 12 give a different text from 11 and 2. A
    // missing role is written as -1, so it cannot be taken for role 0. An input added below needs
    // its change reflected in the key, or the pane gets it only when another part changes.
    const QString key = keyParts.join(QLatin1Char(','));
    if (key == m_key)
        return;
    m_key = key;
    view3d::Volume3DInputs inputs;
    inputs.volume = ct->texture;
    inputs.window = state.registrationWindow;
    inputs.iosOpacity = 1.0f;
    inputs.iosRevision = state.registrationIOSRevision;
    // The meshes are copied only when their placements changed (a new revision).
    inputs.iosModels = std::make_shared<const std::vector<scans::IOSContourModel>>(m_window.ctScanModels());
    inputs.registrationSourceModels = m_window.ctRegistrationModels();
    inputs.selectedImplantID = state.registrationSelectedImplantID;
    // Without the full volume the orientation field keeps its default.
    if (ct->volume)
        inputs.orientation = view3d::VolumeOrientation{render::AnatomyExplodeRenderer::volumeOrientationFloat(*ct->volume),
                                                       ct->volume->hasOrientation};
    inputs.cameraViewRequest = state.ctCameraRequest;
    inputs.forceTeethAppearance = true;
    inputs.showsControls = false;
    inputs.registrationPickingEnabled = controller.tool() == ScanTool::registration;
    // Source points lead and targets follow: with 3 sources and 2 targets a target is expected,
    // with 3 and 3 it is not.
    inputs.registrationExpectTarget = controller.registrationTarget().size() < controller.registrationSource().size();
    inputs.registrationMarkers = m_window.ctRegistrationMarkers();
    ScanViewerView* window = &m_window;
    inputs.onWindowChange = [window](volume::SliceRenderer::Window w) { window->setRegistrationWindow(w); };
    inputs.onSelectImplant = [window](std::optional<core::Uuid> id) { window->setRegistrationSelectedImplant(id); };
    inputs.onRegistrationPick = [window](scans::Float3 point, bool onCT) { window->handleRegistrationPick(point, onCT); };
    inputs.onRegistrationMiss = [window](bool) { window->handleRegistrationMiss(); };
    m_pane->setInputs(std::move(inputs));
}

} // namespace quor::scanviewer
