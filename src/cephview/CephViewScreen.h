// SPDX-License-Identifier: LicenseRef-Quor
// The ceph screen: toolbar row, picture with its overlays, display bar, chooser.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;

namespace quor::ui {
class QuorGlass;
class QuorGlassBar;
class QuorPanelButton;
} // namespace quor::ui

namespace quor::cephview {

class CephView;
class CephViewDisplayPanel;
class CephViewOverlay;
class CephViewToolbar;
class CephSpinner;
class OrtoCephCanvas;
class OrtoCephInteractLayer;
class OrtoCephLengthLabels;
class OrtoCephLengthLayer;
class OrtoCephToothLayer;
class CephViewLandmarkPanel;
class CephViewMetricsTable;

/// Where the toolbar pill goes in a row `width` wide with the patient pill taking
/// `pillTrailing` at the top right.
struct CephToolbarPlacement {
    enum class Kind { full, compact, scrolled } kind = Kind::full;
    double leading = 0.0;  ///< inset before the pill (scrolled) or on both sides
    double trailing = 0.0;
};
CephToolbarPlacement cephToolbarPlacement(double width, double pillTrailing, double fullWidth, double compactWidth);

/// The screen of the ceph mode over its model. It shows the state and forwards the
/// user's actions; the alerts and sheets open when the state asks for them.
class CephViewScreen : public QWidget {
    Q_OBJECT
public:
    /// `view` is owned by the screen.
    explicit CephViewScreen(std::unique_ptr<CephView> view, QWidget* parent = nullptr);
    ~CephViewScreen() override;

    CephView& view() const { return *m_view; }
    /// The width the patient pill takes at the top right of the screen.
    void setPillTrailing(double trailing);
    CephViewToolbar* toolbar(bool compact) const { return compact ? m_compactToolbar : m_fullToolbar; }
    CephViewDisplayPanel* displayPanel() const { return m_displayPanel; }
    OrtoCephCanvas* canvas() const { return m_canvas; }
    CephViewOverlay* overlay() const { return m_overlay; }
    /// Makes the library sheet for a screen (the program's library browser); without
    /// one, asking for the library does nothing.
    using LibraryViewFactory = std::function<QWidget*(CephView& view, QWidget* parent)>;
    void setLibraryView(LibraryViewFactory factory);
    /// Whether the ceph mode is the one on show (the canvas takes input only then).
    void setRendererActive(bool active);
    QWidget* sourceChooser() const { return m_chooser; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshLayers();
    void place();
    void showAlerts();
    void showSheets();
    void closeFinishedSheet();
    void exportImage();
    void exportReport();

    std::unique_ptr<CephView> m_view;
    double m_pillTrailing = 0.0;
    ui::QuorGlass* m_fullPill = nullptr;
    ui::QuorGlass* m_compactPill = nullptr;
    CephViewToolbar* m_fullToolbar = nullptr;
    CephViewToolbar* m_compactToolbar = nullptr;
    QScrollArea* m_scroll = nullptr;
    OrtoCephCanvas* m_canvas = nullptr;
    CephViewOverlay* m_overlay = nullptr;
    OrtoCephInteractLayer* m_interact = nullptr;
    OrtoCephLengthLayer* m_lengthLayer = nullptr;
    OrtoCephLengthLabels* m_lengthLabels = nullptr;
    OrtoCephToothLayer* m_toothLayer = nullptr;
    CephViewLandmarkPanel* m_landmarkPanel = nullptr;
    CephViewMetricsTable* m_metricsTable = nullptr;
    QPointer<QWidget> m_sheet;
    enum class SheetKind { none, pdf, templates, library } m_sheetKind = SheetKind::none;
    LibraryViewFactory m_libraryView;
    QWidget* m_placeholder = nullptr;
    CephSpinner* m_spinner = nullptr;
    QLabel* m_status = nullptr;
    ui::QuorPanelButton* m_chooseSource = nullptr;
    ui::QuorGlassBar* m_displayBar = nullptr;
    CephViewDisplayPanel* m_displayPanel = nullptr;
    QPointer<QWidget> m_chooser;
    bool m_alertOpen = false;
};

} // namespace quor::cephview
