// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Glass.h"

#include "ui/Accessibility.h"
#include "ui/Palette.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QHBoxLayout>

#include <algorithm>
#include <cmath>

namespace quor::ui {

GlassLook glassLook(QuorGlassWeight weight, bool reduceTransparency, bool increasedContrast)
{
    GlassLook look;
    look.opaque = reduceTransparency || increasedContrast;
    // The ultra-thin and thin materials become tints of the glass base colour.
    const double material = weight == QuorGlassWeight::large ? 0.55 : 0.4;
    look.fill = look.opaque ? Palette::quorGlassBase() : Palette::withOpacity(Palette::quorGlassBase(), material);
    look.underFill = Palette::withOpacity(Palette::quorGlassBase(), 0.66);
    look.border = increasedContrast ? Palette::white(0.42) : Palette::quorStroke();
    switch (weight) {
    case QuorGlassWeight::small:
        look.shadowOpacity = 0.36, look.shadowBlur = 7, look.shadowOffsetY = 4;
        break;
    case QuorGlassWeight::medium:
        look.shadowOpacity = 0.45, look.shadowBlur = 20, look.shadowOffsetY = 12;
        break;
    case QuorGlassWeight::large:
        look.shadowOpacity = 0.5, look.shadowBlur = 32, look.shadowOffsetY = 24;
        break;
    }
    return look;
}

GlassLook glassLook(QuorGlassWeight weight)
{
    const auto& settings = Accessibility::instance();
    return glassLook(weight, settings.reduceTransparency(), settings.increasedContrast());
}

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

void paintGlass(QPainter& painter, const QRectF& rect, double radius, const GlassLook& look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath plate = roundedRect(rect, radius);
    painter.fillPath(plate, look.underFill);
    painter.fillPath(plate, look.fill);
    painter.setPen(QPen(look.border, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5)));
    painter.restore();
}

void applyGlassShadow(QWidget* widget, QuorGlassWeight weight)
{
    auto* effect = new QGraphicsDropShadowEffect(widget);
    auto update = [effect, weight] {
        const GlassLook look = glassLook(weight);
        effect->setColor(QColor(0, 0, 0, static_cast<int>(std::lround(look.shadowOpacity * 255))));
        effect->setBlurRadius(look.shadowBlur);
        effect->setOffset(0, look.shadowOffsetY);
    };
    update();
    QObject::connect(&Accessibility::instance(), &Accessibility::changed, effect, update);
    widget->setGraphicsEffect(effect);
}

QuorGlass::QuorGlass(double radius, QuorGlassWeight weight, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_weight(weight)
{
    setAttribute(Qt::WA_TranslucentBackground);
    applyGlassShadow(this, weight);
    connect(&Accessibility::instance(), &Accessibility::changed, this, qOverload<>(&QWidget::update));
}

void QuorGlass::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGlass(painter, QRectF(rect()), m_radius, glassLook(m_weight));
}

QuorGlassBar::QuorGlassBar(double radius, double horizontalInset, double layer, QWidget* parent)
    : QuorGlass(radius, QuorGlassWeight::medium, parent), m_row(new QHBoxLayout(this)), m_layer(layer)
{
    const int inset = static_cast<int>(std::lround(horizontalInset));
    m_row->setContentsMargins(inset, 4, inset, 4);
    m_row->setSpacing(0);
}

QuorGroupDivider::QuorGroupDivider(QWidget* parent) : QWidget(parent)
{
    setFixedSize(17, 26);
}

void QuorGroupDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(8, 0, 1, 26), Palette::quorStroke());
}

} // namespace quor::ui
