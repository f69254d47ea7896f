// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorMenuHost.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorMenuList.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>

#include <cmath>

namespace quor::ui {

// Ties a trigger button to a popover holding a freshly built menu list, with setOpen as the usual
// way in and out. Presses on the trigger, the list's dismiss action and the popover's closed
// signal all end there, and m_open decides whether anything happens. The popover is tracked by a
// QPointer, so its deletion elsewhere leaves null. The two buttons at the end add only their size
// and face.
QuorMenuHost::QuorMenuHost(ArrowEdge arrowEdge, const QString& help, std::optional<double> width, Content content,
                           QWidget* parent)
    : QuorControl(parent), m_edge(arrowEdge), m_help(help), m_width(width), m_content(std::move(content))
{
    setHelp(help);
    connect(this, &QuorControl::clicked, this, [this] {
        // The click that closed the popover outside it comes here again: ignore it.
        if (!m_open && m_closedAt.isValid() && m_closedAt.elapsed() < 250)
            return;
        // A popover that closed 100 ms ago swallows this press, and one that closed 300 ms ago
        // does not. Before the first close the timer is invalid, so the first press opens.
        setOpen(!m_open);
    });
}

QuorMenuHost::~QuorMenuHost()
{
    // The popover is a window of its own and outlives a trigger that goes while it is up
    // (the tab bar replaced as the last but one study closes): a row picked in it then
    // would call into the trigger that is gone.
    if (m_popover) {
        // Cut first, so that closing cannot run the closed handler, and through it setOpen, on a
        // host already being destroyed.
        disconnect(m_popover, nullptr, this, nullptr);
        m_popover->close();
    }
}

void QuorMenuHost::setOpen(bool open)
{
    if (m_open == open)
        return;
    // The flag flips before the popover is touched: if close() below emits closed, the handler
    // calls setOpen(false) again, finds the flag already false and returns, so openChanged goes
    // out once.
    m_open = open;
    hoverTooltip(this, open ? QString() : m_help, preferAbove());
    if (open) {
        HoverTooltipPresenter::shared().dismissCurrent();
        auto* list = new QuorMenuList(m_width);
        if (m_content)
            m_content(*list);
        // Set after the content builder has run, so this replaces a dismiss action the builder may
        // have set.
        list->setDismiss([this] { setOpen(false); });
        m_list = list;
        m_popover = new QuorPopover(list, m_edge);
        connect(m_popover, &QuorPopover::closed, this, [this] {
            m_closedAt.start();
            setOpen(false);
        });
        // The popover is a window of its own, so it gets the trigger's rectangle in screen
        // coordinates.
        m_popover->showAt(QRect(mapToGlobal(QPoint(0, 0)), size()));
    } else if (m_popover) {
        auto popover = m_popover;
        m_popover = nullptr;
        popover->close();
    }
    update();
    emit openChanged(open);
}

void QuorMenuHost::setMenuHelp(const QString& help)
{
    if (m_help == help)
        return;
    m_help = help;
    setAccessibleDescription(help);
    // While open the tooltip stays blank; setOpen(false) later installs the new text from m_help.
    if (!m_open)
        hoverTooltip(this, m_help, preferAbove());
}

void QuorMenuHost::reloadOpenMenu()
{
    if (!m_open || !m_popover)
        return;
    // The old popover's late "closed" must not close the new one.
    disconnect(m_popover, nullptr, this, nullptr);
    auto popover = m_popover;
    m_popover = nullptr;
    popover->close();
    // Resets the flag directly, since setOpen(true) would otherwise return early. Listeners
    // therefore get a second openChanged(true) with no false in between.
    m_open = false;
    setOpen(true);
}

QuorMenuButton::QuorMenuButton(const QString& title, double height, const QString& help, ArrowEdge arrowEdge,
                               Content menu, QWidget* parent)
    : QuorMenuHost(arrowEdge, help, std::nullopt, std::move(menu), parent), m_title(title), m_height(height)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QuorMenuButton::setTitle(const QString& title)
{
    m_title = title;
    updateGeometry();
    update();
}

QSize QuorMenuButton::sizeHint() const
{
    // Side padding, title, 6 pt gap, chevron, side padding: the same offsets paintHostFace draws
    // at, so change both together.
    const double title = QFontMetricsF(uiFont(13, QFont::Medium)).horizontalAdvance(m_title);
    return {static_cast<int>(std::ceil(12 + title + 6 + Symbols::side(10) + 12)),
            static_cast<int>(std::lround(m_height))};
}

void QuorMenuButton::paintHostFace(QPainter& painter, bool open)
{
    // The half-unit inset keeps the 1-unit border stroke, centred on its path, inside the widget.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(roundedRect(plate, 11), open ? Palette::quorFill() : Palette::quorFillSubtle());
    painter.setPen(QPen(open ? Palette::withOpacity(Palette::quorAccent(), 0.55) : Palette::quorStroke(), 1));
    painter.drawPath(roundedRect(plate, 11));
    const QFont font = uiFont(13, QFont::Medium);
    const double titleWidth = QFontMetricsF(font).horizontalAdvance(m_title);
    painter.setFont(font);
    painter.setPen(Palette::quorText());
    painter.drawText(QRectF(12, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    Symbols::paint(painter, QRectF(12 + titleWidth + 6, 0, Symbols::side(10), height()), QStringLiteral("chevron.down"),
                   10, Palette::quorTextSecondary(), QFont::DemiBold);
}

QuorIconMenu::QuorIconMenu(const QString& symbol, const QString& help, ArrowEdge arrowEdge, Content menu,
                           QWidget* parent)
    : QuorMenuHost(arrowEdge, help, std::nullopt, std::move(menu), parent), m_symbol(symbol)
{
    setFixedSize(40, 30);
    // The face shows no text, so the help also serves as the name for assistive technology.
    setAccessibleName(help);
}

void QuorIconMenu::paintHostFace(QPainter& painter, bool open)
{
    paintIconButtonFace(painter, QRectF(rect()), iconButtonLook(open, false, false, isEnabled(), hoverProgress()),
                        m_symbol);
}

} // namespace quor::ui
