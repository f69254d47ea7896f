// SPDX-License-Identifier: LicenseRef-Quor
// The interactive view of one X-ray image: rendered through its adjustments in the
// background, fitted, zoomed and panned, with a loupe, a zoom bar with the quarter
// turns, the marks and the markup tools.
#pragma once

#include "xraymode/XRayCanvasGeometry.h"
#include "xraymode/XRayImage.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace quor::ui {
class QuorGlassBar;
class QuorIconButton;
class QuorMenuButton;
class QuorStatusRow;
}

namespace quor::xraymode {

class XRayRowScroll;

class XRayImageCanvas : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        xray::XRayAdjustments adjustments;
        bool originalView = false;
        bool comparing = false;
        xray::XRayMarkup markup;
        xray::XRayTool tool = xray::XRayTool::pan;
        bool rotationDisabled = false;
    };
    XRayImageCanvas(XRayImage image, QWidget* parent = nullptr);

    const XRayImage& image() const { return m_image; }
    /// New inputs; a change of the adjustments or the original view renders again.
    void setInputs(Inputs inputs);
    std::function<void(bool clockwise)> rotate;
    std::function<void(const xray::XRayMark&)> addMark;
    /// The image menu at a global point.
    std::function<void(QPoint)> showMenu;

    const xray::XRayViewportNavigation& navigation() const { return m_navigation; }
    /// The loupe's diameter in points (Alt + scroll sizes it).
    double loupeDiameter() const { return m_loupeDiameter; }
    XRayCanvasGeometry geometryNow() const;
    QRectF imageRect() const;
    bool renderingFailure() const { return m_renderingFailure; }
    /// True while no rendering is pending (for tests and screens).
    bool renderSettled() const { return !m_renderPending; }
    /// How many renderings have run, and the adjustments of the one shown (for tests).
    int renderRuns() const { return m_renderRuns; }
    const xray::XRayAdjustments& renderedAdjustments() const { return m_renderedAdjustments; }
    void fit();
    void actualSize();
    void zoomBy(double factor);

    /// True while the band shows the compact zoom bar (the pane is too narrow for the
    /// full one with its readout).
    bool compactBarShown() const;

    static constexpr int kZoomBarHeight = 52;
    static constexpr int kCaptionHeight = 29;

signals:
    void rendered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    const QImage& shownPicture() const;
    QRectF pictureArea() const;
    void render();
    void startRendering();
    void refreshBar();
    ui::QuorGlassBar* makeZoomBar(bool compact);
    void placeWarning();
    void dragTo(QPointF point);

    XRayImage m_image;
    Inputs m_inputs;
    xray::XRayViewportNavigation m_navigation;
    QImage m_rendered;
    xray::XRayAdjustments m_renderedAdjustments;
    bool m_renderingFailure = false;
    bool m_renderPending = false;
    bool m_renderRunning = false;
    int m_renderRuns = 0;
    std::uint64_t m_renderGeneration = 0;
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
    QPointF m_drag;
    std::vector<core::Vec2> m_draftPoints;
    std::optional<QPointF> m_loupe;
    double m_loupeDiameter = 160;
    QWidget* m_bar = nullptr;
    QWidget* m_fullRow = nullptr;
    ui::QuorGlassBar* m_fullBar = nullptr;
    XRayRowScroll* m_compactScroll = nullptr;
    ui::QuorIconButton* m_percent = nullptr;
    ui::QuorMenuButton* m_zoomMenu = nullptr;
    QString m_percentText;
    std::vector<QWidget*> m_turnRows;
    QLabel* m_readout = nullptr;
    ui::QuorStatusRow* m_warning = nullptr;
    QWidget* m_caption = nullptr;
    static constexpr int kBandPadding = 14;
    static constexpr int kReadoutGap = 24;
};

} // namespace quor::xraymode
