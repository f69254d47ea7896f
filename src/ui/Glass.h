// SPDX-License-Identifier: LicenseRef-Quor
// The glass material of floating panels and bars, its containers and the group divider.
#pragma once

#include <QtGui/QColor>
#include <cstddef>
#include <QtWidgets/QWidget>

class QPainter;
class QHBoxLayout;
#include <QtGui/QPainterPath>

namespace quor::ui {

/// How heavy a glass plate looks (material and shadow).
enum class QuorGlassWeight { small, medium, large };

/// Everything a glass plate draws for one weight and accessibility state. The
/// translucent material has no live blur: it is a tint of the glass base colour.
struct GlassLook {
    bool opaque = false;     ///< reduced transparency or increased contrast
    QColor fill;             ///< nearest the content
    QColor underFill;        ///< behind the fill, in every mode
    QColor border;           ///< 1 pt outline
    double shadowOpacity = 0;
    double shadowBlur = 0;   ///< points
    double shadowOffsetY = 0; ///< points, straight down
};

/// The look of a plate of `weight` under the given settings.
GlassLook glassLook(QuorGlassWeight weight, bool reduceTransparency, bool increasedContrast);
/// The look under the current `Accessibility` settings.
GlassLook glassLook(QuorGlassWeight weight);

/// Paints the plate (fills and border, not the shadow) in `rect` with corner `radius`.
/// On raster devices under a transform that only scales and moves, it is laid over as an
/// image kept for its size, scale, place within a device pixel and look (the same picture
/// up to 8-bit rounding).
void paintGlass(QPainter& painter, const QRectF& rect, double radius, const GlassLook& look);
/// Paints the plate's fills and border in place, never from the kept images.
void paintGlassDirect(QPainter& painter, const QRectF& rect, double radius, const GlassLook& look);
/// How many plate images are kept (at most 64).
std::size_t glassPlateCacheEntries();

/// Gives `widget` the drop shadow of a glass plate of `weight` (drawn outside its
/// rectangle) and keeps it current when the accessibility settings change.
void applyGlassShadow(QWidget* widget, QuorGlassWeight weight);

/// A container drawn as a glass plate: its children sit on a rounded, translucent,
/// bordered plate with the weight's shadow. Falls back to a solid plate with reduced
/// transparency or increased contrast.
class QuorGlass : public QWidget {
    Q_OBJECT
public:
    explicit QuorGlass(double radius, QuorGlassWeight weight, QWidget* parent = nullptr);
    double radius() const { return m_radius; }
    QuorGlassWeight weight() const { return m_weight; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    QuorGlassWeight m_weight;
};

/// A floating row of controls on medium glass: 4 pt above and below, `horizontalInset`
/// left and right. Add controls (and `QuorGroupDivider`s) to `row()`. The layer is the
/// widget's stacking order among its siblings (raised above lower layers).
class QuorGlassBar : public QuorGlass {
    Q_OBJECT
public:
    QuorGlassBar(double radius, double horizontalInset, double layer, QWidget* parent = nullptr);
    QHBoxLayout* row() const { return m_row; }
    double layer() const { return m_layer; }

private:
    QHBoxLayout* m_row;
    double m_layer;
};

/// The vertical rule between groups of controls in a glass bar: 1 x 26 pt of
/// `quorStroke` with 8 pt on each side (17 pt wide).
class QuorGroupDivider : public QWidget {
    Q_OBJECT
public:
    explicit QuorGroupDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {17, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A rounded rectangle path; the kit's continuous corners are drawn as circular ones.
QPainterPath roundedRect(const QRectF& rect, double radius);

} // namespace quor::ui
