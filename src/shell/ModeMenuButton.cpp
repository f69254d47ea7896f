// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/ModeMenuButton.h"

#include "shell/ShellColors.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorPopover.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>

#include <cmath>

namespace quor::shell {

namespace {

constexpr int pillHeight = 30;
constexpr int sideInset = 12;
constexpr int spacing = 7;

QFont titleFont()
{
    return ui::uiFont(13, QFont::Medium);
}

const qreal chevronWidth = ui::Symbols::side(10);

} // namespace

ModeBetaBadge::ModeBetaBadge(QWidget* parent) : QWidget(parent)
{
    // Clicks fall through to whatever lies beneath, so the badge does not block the menu row that
    // carries it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize ModeBetaBadge::sizeHint() const
{
    // Rounded up so that a fractional width does not cut off the capsule's right edge.
    return {static_cast<int>(std::ceil(betaBadgeWidth())), 18};
}

void ModeBetaBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBetaBadge(painter, QPointF(0, height() / 2.0));
}

// The base is constructed before m_modes and m_current, so the callback may run only once
// construction is complete.
ModeMenuButton::ModeMenuButton(QWidget* parent)
    : ui::QuorMenuHost(ui::ArrowEdge::bottom, QStringLiteral("Режим просмотра"), std::nullopt,
                       [this](ui::QuorMenuList& list) { fill(list); }, parent)
{
    setAccessibleName(QStringLiteral("Режим просмотра"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void ModeMenuButton::setModes(std::vector<ViewerMode> modes, ViewerMode current)
{
    m_modes = std::move(modes);
    // The width depends on the current mode alone, so a new list of modes needs no resize.
    // updateGeometry only informs a layout; resize also covers a button placed by hand.
    if (m_current != current) {
        m_current = current;
        updateGeometry();
        resize(sizeHint());
    }
    update();
}

void ModeMenuButton::fill(ui::QuorMenuList& list)
{
    for (const ViewerMode mode : m_modes) {
        ui::QuorMenuItem::Options row;
        row.title = viewerModeTitle(mode);
        row.selected = mode == m_current;
        if (hasBetaBadge(mode))
            row.trailingWidget = new ModeBetaBadge;
        // The mode is compared with m_current at the time of the choice. The button keeps its
        // title until setModes is called with the new mode.
        list.addItem(row, [this, mode] {
            if (mode != m_current)
                emit modeChosen(mode);
        });
    }
}

QSize ModeMenuButton::sizeHint() const
{
    const qreal title = QFontMetricsF(titleFont()).horizontalAdvance(viewerModeTitle(m_current));
    const qreal badge = hasBetaBadge(m_current) ? betaBadgeWidth() + spacing : 0;
    // Must add up the same parts that paintHostFace steps through. A title 60 wide without a badge
    // gives 12 * 2 + 60 + 7 = 91 plus the chevron; a badge 30 wide adds 37.
    return {static_cast<int>(std::ceil(sideInset * 2 + title + spacing + badge + chevronWidth)), pillHeight};
}

void ModeMenuButton::paintHostFace(QPainter& painter, bool open)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-wide outline on whole pixels: at width 100 the pill runs
    // from 0.5 to 99.5.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintGlassPlate(painter, pill, pillHeight / 2.0, ui::QuorGlassWeight::medium);
    if (open) {
        painter.setPen(QPen(ui::Palette::withOpacity(ui::QuorPalette::accent(), 0.55), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(pill, pillHeight / 2.0, pillHeight / 2.0);
    }
    qreal x = sideInset;
    const QString title = viewerModeTitle(m_current);
    painter.setFont(titleFont());
    painter.setPen(ui::QuorPalette::textPrimary());
    const qreal titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(title);
    // The extra unit of width guards against clipping by rounding; x advances without it, in step
    // with sizeHint.
    painter.drawText(QRectF(x, 0, titleWidth + 1, pillHeight), Qt::AlignVCenter | Qt::AlignLeft, title);
    x += titleWidth + spacing;
    if (hasBetaBadge(m_current))
        x += paintBetaBadge(painter, QPointF(x, pillHeight / 2.0)) + spacing;
    ui::Symbols::paint(painter, QRectF(x, (pillHeight - chevronWidth) / 2.0, chevronWidth, chevronWidth),
                       QStringLiteral("chevron.down"), 10, ui::QuorPalette::textSoft(), QFont::DemiBold);
}

} // namespace quor::shell
