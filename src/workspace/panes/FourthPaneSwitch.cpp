// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/FourthPaneSwitch.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <cmath>

namespace quor::workspace {
namespace {

// Draws a small glass pill with a dot, a caption and sometimes a symbol, and reports a click on it
// as a request for another choice. The current `FourthPaneChoice` supplies the caption, tooltip
// and next value. Size and painting measure with this same font and must keep the same spacing.
QFont captionFont() { return ui::uiFont(12, QFont::Medium); }
constexpr double symbolSize = 9.0;

} // namespace

FourthPaneSwitch::FourthPaneSwitch(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setChoice({});
}

// The choice is stored first because the tooltip and `sizeHint` both read it; the widget then
// resizes itself to the new caption.
void FourthPaneSwitch::setChoice(FourthPaneChoice choice)
{
    m_choice = choice;
    ui::hoverTooltip(this, m_choice.switchTooltip(), true);
    resize(sizeHint());
    update();
}

// Leaves `m_choice` as it is: the callback receives the next choice, and the display changes only
// through `setChoice`. Nothing happens when there is no next choice.
void FourthPaneSwitch::trigger()
{
    if (const auto next = m_choice.toggled(); next && onToggle)
        onToggle(*next);
}

QSize FourthPaneSwitch::sizeHint() const
{
    const QFontMetricsF metrics(captionFont());
    // Margin, dot, gap, caption, margin: an 80 wide caption gives 112. `paintEvent` steps through
    // the same amounts, so change both together.
    double width = 10 + 6 + 6 + metrics.horizontalAdvance(m_choice.switchCaption()) + 10;
    if (m_choice.switchShowsSymbol())
        width += 6 + ui::Symbols::side(symbolSize);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height() + 12))};
}

void FourthPaneSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    ui::paintGlass(painter, box.adjusted(0.5, 0.5, -0.5, -0.5), 14, ui::glassLook(ui::QuorGlassWeight::small));
    double x = 10;
    const double cy = box.center().y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::Palette::quorCream());
    painter.drawEllipse(QRectF(x, cy - 3, 6, 6));
    x += 12;
    painter.setFont(captionFont());
    painter.setPen(ui::Palette::quorText());
    const QString caption = m_choice.switchCaption();
    const double captionWidth = QFontMetricsF(captionFont()).horizontalAdvance(caption);
    // The extra unit of width keeps rounding from clipping the last glyph.
    painter.drawText(QRectF(x, 0, captionWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, caption);
    x += captionWidth + 6;
    if (m_choice.switchShowsSymbol()) {
        const double side = ui::Symbols::side(symbolSize);
        ui::Symbols::paint(painter, QRectF(x, cy - side / 2, side, side), QStringLiteral("arrow.triangle.2.circlepath"),
                           symbolSize, ui::Palette::withOpacity(ui::Palette::quorText(), 0.8), QFont::DemiBold);
    }
}

void FourthPaneSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the pressed widget even when the pointer has left it, so sliding off
    // before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        trigger();
}

} // namespace quor::workspace
