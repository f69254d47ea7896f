// SPDX-License-Identifier: LicenseRef-Quor
#include "orthoview/OrthodonticPanelWidgets.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace quor::orthoview {

// Colours are looked up at each call, so the rules can name roles without depending on the
// palette. The return after the switch covers a value outside the enumerators.
QColor tintColour(PanelTint tint)
{
    switch (tint) {
    case PanelTint::primary: return ui::Palette::quorText();
    case PanelTint::secondary: return ui::Palette::quorTextSecondary();
    case PanelTint::faint: return ui::Palette::withOpacity(ui::Palette::quorText(), 0.45);
    case PanelTint::success: return ui::Palette::quorSuccess();
    case PanelTint::warning: return ui::Palette::quorWarning();
    }
    return ui::Palette::quorText();
}

QLabel* panelLabel(const QString& text, double size, const QColor& colour, QWidget* parent, QFont::Weight weight,
                   bool monospaced, bool wrap)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ui::uiFont(size, weight, monospaced));
    // The label's own palette is copied and one role replaced, which leaves its other colours as
    // they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setWordWrap(wrap);
    // A vertical policy of Minimum makes the size hint the lower bound, so a layout may stretch a
    // wrapped label but not squeeze its lines.
    if (wrap)
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

// Constructing the layout with this widget as parent installs it, so whatever is added through
// stack() becomes a child of the card and is laid out inside the padding.
PanelCard::PanelCard(bool outlined, int spacing, QWidget* parent)
    : QWidget(parent), m_outlined(outlined), m_stack(new QVBoxLayout(this))
{
    m_stack->setContentsMargins(10, 10, 10, 10);
    m_stack->setSpacing(spacing);
}

void PanelCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a point of inset puts the centre of the one-point outline inside the widget; on the
    // bare edge half of the stroke would be clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(ui::roundedRect(box, 9), ui::Palette::white(0.05));
    if (m_outlined) {
        painter.setPen(QPen(ui::Palette::white(0.07), 1));
        painter.drawPath(ui::roundedRect(box, 9));
    }
}

// Shared by chips and rows so that both highlight alike. It expects the caller to have switched
// antialiasing on, and when active it leaves its own pen on the painter, so callers must set their
// pen before drawing text.
void paintSelectableBackground(QPainter& painter, const QRectF& rect, bool active)
{
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = ui::roundedRect(box, 9);
    painter.fillPath(shape, active ? ui::Palette::withOpacity(ui::Palette::quorAccent(), 0.26) : ui::Palette::white(0.09));
    if (active) {
        painter.setPen(QPen(ui::Palette::withOpacity(ui::Palette::quorAccent(), 0.55), 1));
        painter.drawPath(shape);
    }
}

// The chip is moved into the member, so the body reads m_chip; the parameter is no longer usable.
// The chip is fixed from then on, and a new status needs a new button.
ToothChipButton::ToothChipButton(OrthodonticPanelRules::ToothChip chip, QWidget* parent)
    : ui::QuorControl(parent), m_chip(std::move(chip))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(36);
    const QString status = QString::fromStdString(m_chip.statusText);
    setHelp(status);
    setAccessibleName(status);
    // Symbol, size and weight must match the paint call in paintFace, or the prepared symbol is
    // not the one drawn.
    ui::Symbols::prepare(QString::fromStdString(m_chip.symbol), 8, QFont::Bold);
}

void ToothChipButton::paintFace(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    paintSelectableBackground(painter, QRectF(rect()), m_chip.active);
    const QFont number = ui::uiFont(11, QFont::DemiBold, true);
    const QFontMetricsF metrics(number);
    const double symbolSide = ui::Symbols::side(8);
    // Number, a gap of 2 and the symbol are centred as one block. With a number 14 high and a
    // symbol 10 wide the block is 26, so in a height of 36 it starts at 5 and the symbol at 21.
    const double total = metrics.height() + 2 + symbolSide;
    const double top = (height() - total) / 2;
    painter.setFont(number);
    painter.setPen(ui::Palette::quorText());
    painter.drawText(QRectF(0, top, width(), metrics.height()), Qt::AlignCenter, QString::number(m_chip.fdi));
    const QRectF symbolBox((width() - symbolSide) / 2, top + metrics.height() + 2, symbolSide, symbolSide);
    ui::Symbols::paint(painter, symbolBox, QString::fromStdString(m_chip.symbol), 8, tintColour(m_chip.tint),
                       QFont::Bold);
}

LandmarkRowButton::LandmarkRowButton(OrthodonticPanelRules::ArchLandmarkRow row, QWidget* parent)
    : ui::QuorControl(parent), m_row(std::move(row))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(30);
    setHelp(QString::fromStdString(m_row.tooltip));
    setAccessibleName(QString::fromStdString(m_row.label));
}

void LandmarkRowButton::paintFace(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    paintSelectableBackground(painter, QRectF(rect()), m_row.active);
    const double side = ui::Symbols::side(12);
    // The mark is inset 8 from the left and centred vertically; its right edge is where the label
    // box starts counting.
    const QRectF mark(8, (height() - side) / 2, side, side);
    ui::Symbols::paint(painter, mark, m_row.set ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 12,
                       m_row.set ? ui::Palette::quorSuccess() : ui::Palette::quorTextSecondary());
    // Tracks the free right edge. The prompt is drawn first and moves it left, so the label knows
    // how much room remains: in a row 300 wide with a prompt of 100, the label must end at 184.
    double right = width() - 8;
    if (m_row.active) {
        const QFont font = ui::uiFont(11);
        const QString prompt = QStringLiteral("Поставьте точку");
        const double w = QFontMetricsF(font).horizontalAdvance(prompt);
        painter.setFont(font);
        painter.setPen(ui::Palette::quorText());
        painter.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, prompt);
        right -= w + 8;
    }
    const QFont font = ui::uiFont(12);
    painter.setFont(font);
    painter.setPen(ui::Palette::quorText());
    // The width is held at zero or more, because in a narrow row the prompt can take all the room.
    // The label is then elided to whatever is left.
    const QRectF labelBox(mark.right() + 8, 0, std::max(0.0, right - mark.right() - 8), height());
    painter.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(QString::fromStdString(m_row.label), Qt::ElideRight,
                                                    labelBox.width()));
}

} // namespace quor::orthoview
