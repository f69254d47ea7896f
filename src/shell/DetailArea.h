// SPDX-License-Identifier: LicenseRef-Quor
// The detail area of the main window: start screen, kept-alive study screens, overlays.
#pragma once

#include "dicom/DicomSeries.h"
#include "shell/DetailModel.h"
#include "shell/KeepAliveHost.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quor::shell {

class ModeMenuButton;
class ModeScreens;

/// Shows what `DetailModel` decides: the start screen while no study is open, one
/// layer per open tab holding a kept-alive host per visited study mode, the overlay
/// screen of the comparison, scan-viewer and X-ray modes above them, and the corner
/// controls in the top-trailing corner. Screens come from `ModeScreens`; a mode
/// without a registered screen shows its empty state. Main thread only.
class DetailArea : public QWidget {
    Q_OBJECT
public:
    DetailArea(library::LibraryStore& store, const ModeScreens& screens, ModeSwitches switches,
               QWidget* parent = nullptr);
    ~DetailArea() override;

    DetailModel& model() { return m_model; }
    const DetailModel& model() const { return m_model; }
    void selectMode(ViewerMode mode) { m_model.selectMode(mode); }

    /// A file drag hovers over the window (the start screen's drop zone reacts).
    bool fileHovering() const { return m_fileHovering; }
    void setFileHovering(bool hovering);
    /// Where the tab area ends, in points from the window's leading edge (0 when
    /// no tab area is shown); screens keep their top-leading content clear of it.
    double pillTrailing() const { return m_pillTrailing; }
    void setPillTrailing(double trailing);

    /// The host of a tab's study mode, if built (for tests and screens).
    KeepAliveHost* host(const std::string& seriesID, ViewerMode mode) const;
    /// The host of the study-less ceph screen, if shown.
    KeepAliveHost* studylessCephHost() const { return m_studylessCeph; }
    QWidget* overlayScreen() const { return m_overlay; }
    QWidget* startScreen() const { return m_startScreen; }
    /// The mode menu and app menu in the top trailing corner; null until first shown
    /// (the start screen has a corner of its own).
    ModeMenuButton* modeMenuButton() const { return m_modeMenu; }
    QWidget* cornerControls() const { return m_corner; }

signals:
    void fileHoveringChanged(bool hovering);
    void pillTrailingChanged(double trailing);
    /// After every update of the shown screens.
    void screensUpdated();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Tab;

    void reconcile();
    void reconcileTabs();
    void reconcileTab(const std::string& seriesID, Tab& tab);
    void reconcileStartScreen();
    void reconcileOverlay();
    void reconcileStudylessCeph();
    void reconcileCorner();
    void buildCorner();
    QWidget* makeScreen(ViewerMode mode, dicom::DicomSeriesPtr series, KeepAliveHost* host,
                        std::function<void()> onClose);
    void layoutChildren();

    DetailModel m_model;
    const ModeScreens& m_screens;
    QWidget* m_studyArea = nullptr;
    std::map<std::string, std::unique_ptr<Tab>> m_tabs;
    QPointer<QWidget> m_startScreen;
    QPointer<QWidget> m_overlay;
    std::optional<ViewerMode> m_overlayMode;
    QPointer<KeepAliveHost> m_studylessCeph;
    QWidget* m_corner = nullptr;
    ModeMenuButton* m_modeMenu = nullptr;
    bool m_fileHovering = false;
    double m_pillTrailing = 0;
};

} // namespace quor::shell
