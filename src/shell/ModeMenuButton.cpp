// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/ModeMenuButton.h"

#include "shell/ShellColors.h"
#include "ui/HoverTooltip.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QMenu>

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

ModeMenuButton::ModeMenuButton(QWidget* parent) : QAbstractButton(parent)
{
    ui::hoverTooltip(this, QStringLiteral("Режим просмотра"));
    setAccessibleName(QStringLiteral("Режим просмотра"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, &ModeMenuButton::openMenu);
}

void ModeMenuButton::setModes(std::vector<ViewerMode> modes, ViewerMode current)
{
    m_modes = std::move(modes);
    if (m_current != current) {
        m_current = current;
        updateGeometry();
    }
    setText(viewerModeTitle(current));
    update();
}

QSize ModeMenuButton::sizeHint() const
{
    const qreal title = QFontMetricsF(titleFont()).horizontalAdvance(viewerModeTitle(m_current));
    const qreal badge = hasBetaBadge(m_current) ? betaBadgeWidth() + spacing : 0;
    return {static_cast<int>(std::ceil(sideInset * 2 + title + spacing + badge + chevronWidth)), pillHeight};
}

QMenu* ModeMenuButton::buildMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ViewerMode mode : m_modes) {
        QString title = viewerModeTitle(mode);
        if (hasBetaBadge(mode))
            title += QStringLiteral("  ·  Beta");
        QAction* action = menu->addAction(title);
        action->setCheckable(true);
        action->setChecked(mode == m_current);
        action->setData(viewerModeTitle(mode));
        connect(action, &QAction::triggered, this, [this, mode] {
            if (mode != m_current)
                emit modeChosen(mode);
        });
    }
    return menu;
}

void ModeMenuButton::openMenu()
{
    QMenu* menu = buildMenu();
    m_menuOpen = true;
    update();
    connect(menu, &QMenu::aboutToHide, this, [this] {
        m_menuOpen = false;
        update();
    });
    menu->popup(mapToGlobal(QPoint(0, pillHeight + 6)));
}

void ModeMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintGlassPlate(painter, pill, pillHeight / 2.0, ui::QuorGlassWeight::medium);
    if (m_menuOpen) {
        painter.setPen(QPen(ui::Palette::withOpacity(ui::QuorPalette::accent(), 0.55), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(pill, pillHeight / 2.0, pillHeight / 2.0);
    }
    qreal x = sideInset;
    const QString title = viewerModeTitle(m_current);
    painter.setFont(titleFont());
    painter.setPen(ui::QuorPalette::textPrimary());
    const qreal titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(title);
    painter.drawText(QRectF(x, 0, titleWidth + 1, pillHeight), Qt::AlignVCenter | Qt::AlignLeft, title);
    x += titleWidth + spacing;
    if (hasBetaBadge(m_current))
        x += paintBetaBadge(painter, QPointF(x, pillHeight / 2.0)) + spacing;
    ui::Symbols::paint(painter, QRectF(x, (pillHeight - chevronWidth) / 2.0, chevronWidth, chevronWidth),
                       QStringLiteral("chevron.down"), 10, ui::QuorPalette::textSoft(), QFont::DemiBold);
}

} // namespace quor::shell
