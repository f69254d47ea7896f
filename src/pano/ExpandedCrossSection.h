// SPDX-License-Identifier: LicenseRef-Quor
// One cross-section enlarged: zoom and pan, ruler clicks, window presets, stepping to the
// neighbouring sections and export.
#pragma once

#include "pano/PanoCrossSectionLayout.h"

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>

#include <optional>

class QLabel;

namespace quor::ui {
class QuorMenuButton;
class QuorToolButton;
class QuorIconButton;
} // namespace quor::ui

namespace quor::pano {

class PanoView;
struct PanoCrossSection;

/// The zoom and pan of the enlarged image, and the magnify rule that keeps the point under
/// the pointer where it is.
struct SectionZoom {
    double zoom = 1;
    QPointF pan;

    /// The image rectangle of a fitted size in an area.
    QRectF imageRect(const QSizeF& fitted, const QSizeF& area) const;
    /// Zooms by (1 + m), clamped to 0.2...20, about `pointer`; nothing at a limit.
    void magnify(double m, const QPointF& pointer, const QSizeF& fitted, const QSizeF& area);
    void reset() { zoom = 1, pan = {}; }
};

/// Turns pointer and key events of the image area into section actions: a press that moves
/// less than 5 points is a click (a tap on release unless the tool is pan), a double click
/// only resets the zoom, a Ctrl-drag pans, Ctrl-wheel zooms, the wheel steps sections.
struct SectionInput {
    SectionScrollStepper stepper;
    std::optional<QPointF> dragStart;
    bool didDrag = false;
    bool doubleClicked = false;
};

class ExpandedCrossSection : public QWidget {
    Q_OBJECT
public:
    ExpandedCrossSection(PanoView& view, QWidget* parent = nullptr);
    const SectionZoom& zoom() const { return m_zoom; }
    /// The area of the image, in this widget's coordinates.
    QRect imageArea() const;
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    const PanoCrossSection* section() const;
    QSizeF fittedSize() const;
    void refresh();
    void layoutBars();

    PanoView& m_view;
    SectionZoom m_zoom;
    SectionInput m_input;
    std::optional<QPointF> m_lastMove;
    QWidget* m_header = nullptr;
    ui::QuorToolButton* m_back = nullptr;
    ui::QuorToolButton* m_backCompact = nullptr;
    ui::QuorIconButton* m_ruler = nullptr;
    ui::QuorMenuButton* m_windowMenu = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_zoomReadout = nullptr;
    QWidget* m_footer = nullptr;
    QLabel* m_hint = nullptr;
};

} // namespace quor::pano
