// SPDX-License-Identifier: LicenseRef-Quor
// The review screen as the user sees it: title, toolbar, patient column, viewer area,
// inspector and status row, with the sheets, dialogs and popovers its state presents.
#pragma once

#include "xraymode/PexamorFrameReview.h"
#include "xraymode/XRayPatientExport.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <functional>
#include <map>
#include <memory>

class QHBoxLayout;
class QLabel;
class QMessageBox;
class QVBoxLayout;

namespace quor::ui {
class QuorIconButton;
class QuorMenuButton;
class QuorMenuList;
class QuorPanelButton;
class QuorPopover;
class QuorStatusNote;
}

namespace quor::xraymode {

class XRayImageCanvas;
class XRayInspector;
class XRayPatientColumn;
class XRayRowScroll;

/// How the review screen asks the user for files and folders (tests stand in).
struct PexamorReviewDialogs {
    std::function<std::vector<std::filesystem::path>(QWidget*)> chooseImages;
    std::function<std::optional<std::filesystem::path>(QWidget*, const QString& title, bool canCreate)> chooseFolder;
    std::function<std::optional<std::filesystem::path>(QWidget*)> chooseModel;
    std::function<std::optional<std::filesystem::path>(QWidget*, const QString& suggested, const QString& filter)> saveFile;
    /// The system's file dialogs.
    static PexamorReviewDialogs standard();
};

/// The deletion confirmation of the image pending deletion: "Удалить снимок?", the
/// message naming the session or the card, "Удалить снимок" (destructive) and "Отмена".
std::unique_ptr<QMessageBox> makeDeletionConfirmation(const PexamorFrameReview& review, QWidget* parent);

class PexamorFrameReviewView : public QWidget {
    Q_OBJECT
public:
    /// `setup` builds the container's sensor set-up view for the set-up popover.
    PexamorFrameReviewView(PexamorFrameReview& review, std::function<QWidget*()> setup,
                           PexamorReviewDialogs dialogs = PexamorReviewDialogs::standard(), QWidget* parent = nullptr);
    ~PexamorFrameReviewView() override;

    PexamorFrameReview& review() const { return m_review; }
    /// The canvases of the viewer area, left to right and top to bottom.
    QList<XRayImageCanvas*> canvases() const;
    XRayInspector* inspector() const { return m_inspector; }
    XRayPatientColumn* patientColumn() const { return m_patients; }
    /// The toolbar's leading row of actions, which scrolls sideways when narrow.
    XRayRowScroll* leadingRow() const { return m_leadingScroll; }
    ui::QuorStatusNote* statusNote() const { return m_status; }
    QLabel* title() const { return m_title; }
    /// Where the window's patient pill, drawn over the screen's top-leading corner, ends (0 without
    /// one): the title starts to the right of it.
    void setPillTrailing(double trailing);
    /// Opens the image menu of `image` at a global point.
    void showImageMenu(const core::Uuid& image, QPoint at);
    /// The set-up panel (the container's view and the model row), as the popover shows it.
    QWidget* makeSetupPanel();
    /// The patient list, as the popover shows it.
    QWidget* makePatientList();
    /// Fills the export menu for the selected image.
    void fillExportMenu(ui::QuorMenuList& menu);
    /// Fills the comparison menu.
    void fillCompareMenu(ui::QuorMenuList& menu);
    /// Runs one single-image export to `target` (for tests and the menu).
    using ExportKind = XRayExportKind;
    void exportImage(const core::Uuid& image, ExportKind kind);
    /// Report pages of the images, saved as a PDF or printed.
    void makeReport(const std::vector<core::Uuid>& images, bool print);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshViewer();
    void refreshStatus();
    void presentSurfaces();
    void syncPopover(QPointer<ui::QuorPopover>& popover, bool wanted, QWidget* anchor, QWidget* (PexamorFrameReviewView::*make)(),
                     bool PexamorReviewState::*flag);
    XRayImageCanvas* canvasFor(const XRayImage& image);
    void exportPatientImages(bool png);
    std::vector<struct XRayExportItem> exportItems(const std::vector<core::Uuid>& images) const;
    void chooseCorrectionModel();
    void startLibraryTransfer(bool restore);

    PexamorFrameReview& m_review;
    std::function<QWidget*()> m_setup;
    PexamorReviewDialogs m_dialogs;
    QWidget* m_toolbar = nullptr;
    ui::QuorPanelButton* m_capture = nullptr;
    ui::QuorPanelButton* m_cancel = nullptr;
    ui::QuorPanelButton* m_patientsButton = nullptr;
    ui::QuorPanelButton* m_open = nullptr;
    ui::QuorMenuButton* m_export = nullptr;
    ui::QuorMenuButton* m_compare = nullptr;
    XRayRowScroll* m_leadingScroll = nullptr;
    ui::QuorIconButton* m_inspectorToggle = nullptr;
    ui::QuorPanelButton* m_sensor = nullptr;
    XRayPatientColumn* m_patients = nullptr;
    QWidget* m_viewer = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_inspectorSeparator = nullptr;
    XRayInspector* m_inspector = nullptr;
    ui::QuorStatusNote* m_status = nullptr;
    QLabel* m_title = nullptr;
    QHBoxLayout* m_titleMargins = nullptr;
    QTimer m_countdown;
    std::map<core::Uuid, XRayImageCanvas*> m_canvases;
    std::vector<core::Uuid> m_layoutIDs;
    bool m_layoutGrid = false;
    QPointer<ui::QuorPopover> m_patientsPopover;
    QPointer<ui::QuorPopover> m_setupPopover;
    bool m_presenting = false;
};

} // namespace quor::xraymode
