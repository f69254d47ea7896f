// SPDX-License-Identifier: LicenseRef-Quor
// The view in the middle of the ceph screen that shows, zooms and pans the cephalogram
// being traced and lays the tracing layers over it.
#pragma once

#include "cephview/OrtoCephCanvasGeometry.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;

namespace quor::ui {
class QuorImageViewportEvents;
class QuorToolButton;
} // namespace quor::ui

namespace quor::cephview {

class OrtoCephOverlay;

/// Fits `image` into the view, zooms 1×…8× and pans the enlarged image. The tracing
/// layers go into `overlay()`, which always covers the displayed image exactly (its
/// coordinates are displayed-image points) and carries the visible rectangle and the
/// viewport origin. Input comes through the kit's `QuorImageViewportEvents`: pinch and
/// Ctrl + wheel zoom about the pointer, scrolling pans while zoomed, Alt + scroll goes
/// to `onLoupeScroll` (vertical step) and pressing Ctrl+Alt to `onTogglePoints`; nothing
/// arrives while the hosting mode is not on show or the pointer is over the control
/// bar. Zoom and pan are view state only. Main thread.
class OrtoCephCanvas : public QWidget {
    Q_OBJECT
public:
    explicit OrtoCephCanvas(QWidget* parent = nullptr);
    ~OrtoCephCanvas() override;

    /// A new image keeps zoom and offset and refits to its pixel size.
    void setImage(QImage image);
    const QImage& image() const { return m_image; }
    /// The identity of the image on show (its markup key); a change resets the geometry.
    void setResetID(const QString& resetID);
    void setOnLoupeScroll(std::function<void(double verticalStep)> handler) { m_onLoupeScroll = std::move(handler); }
    void setOnTogglePoints(std::function<void()> handler) { m_onTogglePoints = std::move(handler); }
    /// Whether the hosting viewer mode is the one on show; input is taken only then.
    void setRendererActive(bool active);

    OrtoCephOverlay* overlay() const { return m_overlay; }
    const OrtoCephCanvasGeometry& canvasGeometry() const { return m_geometry; }
    /// The displayed image in the canvas's coordinates (whole points).
    QRect displayedRect() const;
    bool controlsHovered() const { return m_controlsHovered; }
    bool takesInput() const;

    /// The operations of the gestures and the control bar.
    void magnify(double magnification, QPointF anchor);
    void zoomIn();
    void zoomOut();
    void pan(QSizeF delta);
    void resetGeometry();

    /// The control bar's texts, for the screens and tests.
    QString zoomReadout() const;
    static QString controlsHelp();
    static QString controlsHint();

signals:
    void geometryChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void setGeometryValue(const OrtoCephCanvasGeometry& geometry);
    void layoutContent();
    void updateControls();
    QSizeF imagePixels() const { return QSizeF(m_image.size()); }
    QSizeF viewSize() const { return QSizeF(size()); }

    QImage m_image;
    QImage m_drawn; ///< `m_image` in the painter's native format, converted once
    QString m_resetID;
    bool m_hasResetID = false;
    bool m_rendererActive = true;
    bool m_controlsHovered = false;
    OrtoCephCanvasGeometry m_geometry;
    std::function<void(double)> m_onLoupeScroll;
    std::function<void()> m_onTogglePoints;

    OrtoCephOverlay* m_overlay = nullptr;
    QWidget* m_controls = nullptr;
    ui::QuorToolButton* m_fit = nullptr;
    ui::QuorToolButton* m_zoomOut = nullptr;
    ui::QuorToolButton* m_zoomIn = nullptr;
    QLabel* m_readout = nullptr;
    ui::QuorImageViewportEvents* m_events = nullptr;
};

} // namespace quor::cephview
