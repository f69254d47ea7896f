// SPDX-License-Identifier: LicenseRef-Quor
// The toolbar's direct actions, the objects panel's changes, the right-hand panels and the
// two exports of the scan viewer.
#include "scanviewer/ScanViewerView.h"

#include "orthoview/OrthodonticAnalysisPanel.h"
#include "scanlibrary/ExocadHTMLView.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "scanlibrary/ScanSession.h"
#include "scans/ScanMeshExporter.h"
#include "scanviewer/ScanObjectsPanel.h"
#include "scanviewer/ScanViewerScene.h"
#include "ui/Fonts.h"
#include "ui/ImageSavePanel.h"
#include "ui/SaveFilePanel.h"

#include <QtCore/QBuffer>
#include <QtGui/QPainter>

namespace quor::scanviewer {

// Carries out the user's commands by changing the window's state, the scene controller or the
// session's models, and schedules a refresh where the window has to follow. Edits of models are
// announced by the session, and those the CT pane must show also raise a revision number that is
// part of that pane's key. The right-hand panels are made and removed in one place, from the state
// flags. The exports ask for a path first, and a failed write leaves its message in the state for
// the refresh to show.
void ScanViewerView::selectTool(ScanTool tool)
{
    if (m_state.showOrthodonticAnalysis)
        closeOrthodonticAnalysis();
    m_controller.setTool(tool);
    // Points placed with the previous tool must not be taken up by the new one.
    m_controller.setPendingPoints({});
    scheduleRefresh();
}

void ScanViewerView::toggleSectionPlane()
{
    if (m_state.showOrthodonticAnalysis)
        closeOrthodonticAnalysis();
    const bool on = !m_controller.clippingEnabled();
    m_controller.setClippingEnabled(on);
    // Turning the plane off leads back to navigation, whatever tool was active before it was
    // turned on.
    m_controller.setTool(on ? ScanTool::clip : ScanTool::navigate);
    // The scene is told only after the controller holds the new state.
    if (auto* view = sceneView())
        view->updateClipPlane();
    // The panel holds the plane's axis and position controls, so it opens with the plane; turning
    // the plane off leaves it open.
    if (on)
        m_state.showObjectPanel = true;
    scheduleRefresh();
}

// For the toolbar: an open analysis would keep the objects panel hidden, so it is closed first.
// The panel's own close button uses the plain flip, since that panel is never shown together with
// the analysis.
void ScanViewerView::toggleObjectPanel()
{
    if (m_state.showOrthodonticAnalysis)
        closeOrthodonticAnalysis();
    flipObjectPanel();
}

void ScanViewerView::flipObjectPanel()
{
    m_state.showObjectPanel = !m_state.showObjectPanel;
    scheduleRefresh();
}

void ScanViewerView::showSceneView(scans::ScanStandardView view)
{
    // An exocad scan is shown by its own page, so the page is asked to turn and the GL scene is
    // left alone.
    if (centre() == ScanCentre::exocad) {
        m_html->callViewerFunction(view);
        return;
    }
    if (auto* scene = sceneView())
        scene->showStandardView(view, true);
}

void ScanViewerView::requestCTView(view3d::AnatomicalView view)
{
    // The random id makes each request new. Asking for the same view twice therefore still changes
    // the CT pane's key, and the request reaches the pane again after the user has turned the
    // volume.
    m_state.ctCameraRequest = view3d::VolumeCameraViewRequest{view, core::Uuid::random()};
    scheduleRefresh();
}

void ScanViewerView::reloadExocadPage()
{
    // Loading the page's own address again reloads it, also when it was never turned.
    if (auto* view = m_html->view(); view && view->page() && session() && session()->htmlURL())
        view->page()->load(*session()->htmlURL());
}

bool ScanViewerView::hasUpperAndLowerJaw() const
{
    const auto* s = session();
    if (!s)
        return false;
    // Visibility plays no part: a hidden jaw counts as present.
    auto has = [s](scans::ScanModelRole role) {
        return std::ranges::any_of(s->models(), [role](const auto& m) { return m.record.role == role; });
    };
    return has(scans::ScanModelRole::upper) && has(scans::ScanModelRole::lower);
}

bool ScanViewerView::canAlignBite() const
{
    const auto* s = session();
    if (!s || !hasUpperAndLowerJaw())
        return false;
    // One bite scan, left or right, is enough besides the two jaws.
    return std::ranges::any_of(s->models(), [](const auto& m) {
        return m.record.role == scans::ScanModelRole::buccalLeft || m.record.role == scans::ScanModelRole::buccalRight;
    });
}

void ScanViewerView::setModelVisible(const core::Uuid& id, bool visible)
{
    auto* s = session();
    if (!s)
        return;
    for (auto& model : s->mutableModels())
        if (model.id == id)
            model.isVisible = visible;
    s->modelsEdited();
    // The CT pane's key holds no visibility, so without a new revision the pane would go on
    // showing the old set of models.
    ++m_state.registrationIOSRevision;
}

// Sets every model's visibility, so an id that matches none hides them all.
void ScanViewerView::showOnlyModel(const core::Uuid& id)
{
    auto* s = session();
    if (!s)
        return;
    for (auto& model : s->mutableModels())
        model.isVisible = model.id == id;
    s->modelsEdited();
    ++m_state.registrationIOSRevision;
}

void ScanViewerView::setModelOpacity(const core::Uuid& id, float opacity)
{
    auto* s = session();
    if (!s)
        return;
    for (auto& model : s->mutableModels())
        if (model.id == id)
            model.opacity = opacity;
    // The revision stays as it is: the CT pane draws at a fixed opacity, and raising it would copy
    // the meshes again at each step of the slider.
    s->modelsEdited();
}

void ScanViewerView::setModelRoleFromPanel(const core::Uuid& id, scans::ScanModelRole role)
{
    // The role is set through the library and not on the session's models here. The revision is
    // raised because the CT pane's key holds no model roles.
    m_library.setModelRole(id, role);
    ++m_state.registrationIOSRevision;
    scheduleRefresh();
}

void ScanViewerView::flipSectionSide()
{
    m_controller.setClippingFlipped(!m_controller.clippingFlipped());
}

// Brings the right-hand panels in line with the state; it can be called at any time and keeps a
// panel that still fits. At most one is shown and the analysis wins: with both flags set the
// objects panel is removed, but its flag stays, so it returns when the analysis closes.
void ScanViewerView::updatePanels()
{
    const bool mesh = isMeshScan();
    const bool showOrtho = m_state.showOrthodonticAnalysis && mesh;
    const bool showObjects = m_state.showObjectPanel && !showOrtho && mesh;
    if (showObjects) {
        if (!m_objects) {
            m_objects = new ScanObjectsPanel(*this, this);
            m_objects->show();
        }
        static_cast<ScanObjectsPanel*>(m_objects.data())->sync();
    } else if (m_objects) {
        m_objects->hide();
        // Deletion is left to the event loop, as this may run while the panel is still handling an
        // event. The pointer is cleared at once, so that a later call makes a new panel and does
        // not use the one about to go.
        m_objects->deleteLater();
        m_objects = nullptr;
    }
    auto* s = session();
    auto* panel = qobject_cast<orthoview::OrthodonticAnalysisPanel*>(m_orthoPanel.data());
    // The analysis panel is bound to the session it was built with, so another session needs a new
    // panel, made below.
    if (showOrtho && panel && m_orthoSession != s) {
        panel->hide();
        panel->deleteLater();
        panel = nullptr;
    }
    if (showOrtho) {
        if (!panel) {
            orthoview::OrthodonticPanelCallbacks callbacks;
            callbacks.onSelectTooth = [this](std::int64_t fdi) { selectOrthodonticTooth(fdi); };
            callbacks.onClearTooth = [this](std::int64_t fdi) { remarkOrthodonticTooth(fdi); };
            callbacks.onMarkMissing = [this](std::int64_t fdi) { markOrthodonticToothMissing(fdi); };
            callbacks.onBeginSpacePath = [this](scans::OrthodonticJaw jaw) { beginSpacePath(jaw); };
            callbacks.onUndoSpacePoint = [this](scans::OrthodonticJaw jaw) { undoSpacePoint(jaw); };
            callbacks.onFinishSpacePath = [this](scans::OrthodonticJaw jaw) { finishSpacePath(jaw); };
            callbacks.onClearSpacePath = [this](scans::OrthodonticJaw jaw) { clearSpacePath(jaw); };
            callbacks.onSelectArchLandmark = [this](scans::OrthodonticJaw jaw, scans::OrthodonticArchLandmarkKind kind) {
                selectArchLandmark(jaw, kind);
            };
            callbacks.onClearArchLandmarks = [this](scans::OrthodonticJaw jaw) { clearArchLandmarks(jaw); };
            callbacks.onToggleReviewed = [this] { toggleOrthodonticReviewed(); };
            // Only raises the flag for the question; nothing is cleared here.
            callbacks.onClearAll = [this] {
                m_state.showClearOrthodonticAnalysis = true;
                scheduleRefresh();
            };
            callbacks.onClose = [this] { closeOrthodonticAnalysis(); };
            // Takes the session by reference, so a mesh scan must imply that a session exists.
            panel = new orthoview::OrthodonticAnalysisPanel(*s, std::move(callbacks), this);
            m_orthoPanel = panel;
            m_orthoSession = s;
            panel->show();
        }
        // Set on every call and not just at creation, because the target changes while the panel
        // stays.
        panel->setActiveTarget(m_controller.orthodonticActiveTarget());
    } else if (panel) {
        panel->hide();
        panel->deleteLater();
        m_orthoPanel = nullptr;
    }
}

// The controller's selection goes before the session's; with neither, or with an id that matches
// no model, the first model is taken. The pointer leads into the session's list and holds only
// until that list changes.
const scans::LoadedScanModel* ScanViewerView::exportModel() const
{
    const auto* s = session();
    if (!s || s->models().empty())
        return nullptr;
    const std::optional<core::Uuid> selected = m_controller.selectedModelID() ? m_controller.selectedModelID()
                                                                              : s->selectedModelID();
    if (selected)
        for (const auto& model : s->models())
            if (model.id == *selected)
                return &model;
    return &s->models().front();
}

QImage ScanViewerView::addInfoStrip(const QImage& picture) const
{
    const auto* s = session();
    if (!s || picture.isNull())
        return picture;
    // Painting is done on a converted copy, which leaves the caller's picture as it was and gives
    // a format that QPainter can draw on.
    QImage composed = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double scale = picture.devicePixelRatio() > 0 ? picture.devicePixelRatio() : 1.0;
    QPainter painter(&composed);
    painter.scale(scale, scale);
    const double width = composed.width() / scale;
    const double height = composed.height() / scale;
    painter.fillRect(QRectF(0, height - 34, width, 34), QColor(0, 0, 0, 184));
    painter.setFont(ui::uiFont(12, QFont::Medium));
    painter.setPen(Qt::white);
    painter.drawText(QPointF(12, height - 9), QString::fromStdString(infoStripText(s->record())));
    painter.end();
    return composed;
}

bool ScanViewerView::saveSnapshot(const QImage& picture, const QString& path)
{
    if (picture.isNull() || path.isEmpty())
        return false;
    // The information strip goes on first and the caption is stamped on the result.
    const QImage stamped = ui::stampCaption(addInfoStrip(picture), QString::fromUtf8(ui::kExportCaption));
    QByteArray png;
    QBuffer buffer(&png);
    QString reason;
    // The PNG is encoded in memory first, so a failed encoding never touches the chosen file. An
    // empty reason stands for success from here on.
    if (!buffer.open(QIODevice::WriteOnly) || !stamped.save(&buffer, "PNG") || png.isEmpty())
        reason = QStringLiteral("не удалось закодировать PNG");
    else
        reason = ui::writeChosenFile(path, png);
    if (!reason.isEmpty()) {
        m_state.exportFailure = (QStringLiteral("Не удалось сохранить файл: ") + reason).toStdString();
        scheduleRefresh();
        return false;
    }
    return true;
}

void ScanViewerView::exportPNG()
{
    const QString filter = QStringLiteral("PNG (*.png)");
    // A path function, when set, takes the place of the dialog; its answer is then given the
    // extension of the filter.
    const QString path =
        askPath ? ui::pathWithFilterExtension(
                      askPath(QStringLiteral("Экспорт PNG"), QStringLiteral("ScanView.png"), filter, true), filter)
                : ui::askSaveFileName(this, QStringLiteral("Экспорт PNG"), QStringLiteral("ScanView.png"), filter);
    if (path.isEmpty())
        return;
    const auto* s = session();
    if (s && s->record().kind == scans::ScanRecordKind::exocadHTML) {
        // The page delivers its picture through a callback, by which time the window may be gone;
        // the guarded pointer is then null and nothing is saved.
        QPointer<ScanViewerView> self(this);
        m_html->snapshot([self, path](const QImage& image) {
            if (self)
                self->saveSnapshot(image, path);
        });
        return;
    }
    if (auto* scene = sceneView())
        saveSnapshot(scene->snapshot(), path);
}

void ScanViewerView::exportSTL()
{
    const scans::LoadedScanModel* model = exportModel();
    if (!model)
        return;
    const QString suggested = QString::fromStdString(stlFileName(model->record.role));
    const QString filter = QStringLiteral("STL (*.stl)");
    const QString path = askPath ? ui::pathWithFilterExtension(askPath(QStringLiteral("Экспорт STL"), suggested, filter, true),
                                                               filter)
                                 : ui::askSaveFileName(this, QStringLiteral("Экспорт STL"), suggested, filter);
    // An empty path means the user cancelled, which is not reported as a failure.
    if (path.isEmpty())
        return;
    // The panel may have run a nested loop: take the model again.
    model = exportModel();
    if (!model)
        return;
    // The mesh is in the model's own frame, so the transform goes along to write it where the
    // model now stands.
    if (auto written = scans::exportBinarySTL(*model->mesh, path.toStdString(), model->transform); !written) {
        m_state.exportFailure = written.error(); // the store's own sentence names the file and the cure
        scheduleRefresh();
    }
}

} // namespace quor::scanviewer
