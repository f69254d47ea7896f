// SPDX-License-Identifier: LicenseRef-Quor
// The normal layout of the pano mode: toolbar, orientation warning, axial overview with
// the curve, panorama and the strip of cross-sections.
#pragma once

#include "core/Vec2.h"

#include <QtCore/QPointF>
#include <QtWidgets/QWidget>

#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace quor::ui {
class QuorMenuButton;
class QuorMenuHost;
class QuorMenuList;
class QuorToolButton;
class QuorGlassBar;
} // namespace quor::ui

namespace quor::pano {

class PanoView;

/// The axial overview: the projection image, the arch, a tick per section and a handle per
/// control point. A handle follows the pointer's translation from the press, so a click
/// without movement changes nothing.
class PanoAxialPane : public QWidget {
    Q_OBJECT
public:
    explicit PanoAxialPane(PanoView& view, QWidget* parent = nullptr);
    /// The least height where the window has room for it, and the least of a low window.
    static constexpr int roomyHeight = 160;
    static constexpr int squeezedHeight = 90;
    /// The image rectangle in the pane.
    QRectF imageRect() const;
    QPointF toView(const core::Vec2& mm) const;
    /// The control point a press at `position` grabs (within 5.5 points), nearest first.
    std::optional<std::size_t> handleAt(const QPointF& position) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    core::Vec2 extent() const;
    PanoView& m_view;
    std::optional<std::size_t> m_dragIndex;
    QPointF m_pressAt;
    core::Vec2 m_startPoint;
};

/// The layer caption of the panorama's thickness menu: "слой 25 мм"; a layer under 2 mm
/// (the single-slice 1.5 mm) keeps its tenth, as its menu item does.
QString panoramaLayerText(double thicknessMM);

/// The panorama with its section markers, Z line and layer-thickness menu.
class PanoramaPane : public QWidget {
    Q_OBJECT
public:
    /// The height the pane takes where the window has room, and the least it keeps.
    static constexpr int preferredHeight = 280;
    static constexpr int leastHeight = 120;

    explicit PanoramaPane(PanoView& view, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QRectF imageRect() const;
    double zLineY() const;
    /// The section nearest the arc position under x (earlier on ties), if any.
    void clickAt(const QPointF& position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PanoView& m_view;
    ui::QuorMenuHost* m_thickness = nullptr;
    bool m_draggingZ = false;
};

/// The strip of cross-section cards.
class CrossSectionStrip : public QWidget {
    Q_OBJECT
public:
    explicit CrossSectionStrip(PanoView& view, QWidget* parent = nullptr);
    void rebuild();
    void scrollToSelection();

private:
    PanoView& m_view;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
};

class PanoMainLayout : public QWidget {
    Q_OBJECT
public:
    explicit PanoMainLayout(PanoView& view, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void fitAxialToRoom();
    void buildToolbar(bool compact);

    PanoView& m_view;
    QWidget* m_toolbarHost = nullptr;
    ui::QuorGlassBar* m_toolbar = nullptr;
    ui::QuorMenuButton* m_windowMenu = nullptr;
    ui::QuorToolButton* m_paramsButton = nullptr;
    ui::QuorToolButton* m_curveButton = nullptr;
    ui::QuorToolButton* m_autoButton = nullptr;
    QWidget* m_warning = nullptr;
    PanoAxialPane* m_axial = nullptr;
    PanoramaPane* m_panorama = nullptr;
    CrossSectionStrip* m_strip = nullptr;
    std::optional<bool> m_compact;
};

/// "Из файла" when the volume's file window is its suggested window, else "Авто".
QString windowPresetThirdTitle(const PanoView& view);
/// The title of a window menu: "W <width> / L <centre>".
QString windowMenuTitle(double width, double center);
/// The window menu: bone, soft tissue, a divider and the volume's own window.
void fillWindowMenu(ui::QuorMenuList& list, PanoView& view);

} // namespace quor::pano
