// SPDX-License-Identifier: LicenseRef-Quor
#include "inboxui/InboxButton.h"

#include "library/InboxSwitch.h"
#include "ui/QuorPopover.h"

namespace quor::inboxui {

// Ties a popover's life to a button press and to the inbox switch. Opening asks the sources for a
// new panel, and every way of closing ends in the popover's closed signal, whose handler clears
// both pointers and the active look. The switch's signal reports changes only, so the constructor
// applies the current state itself.
InboxButton::InboxButton(std::function<InboxPanelSources()> sources, library::InboxSwitch& inboxSwitch, QWidget* parent)
    : ui::QuorIconButton(QStringLiteral("tray"), parent), m_sources(std::move(sources))
{
    setHelp(QStringLiteral("Приём КТ: код для коллег"));
    connect(this, &ui::QuorIconButton::clicked, this, [this] { isOpen() ? close() : open(); });
    connect(&inboxSwitch, &library::InboxSwitch::isOnChanged, this, &InboxButton::follow);
    follow(inboxSwitch.isOn());
}

InboxButton::~InboxButton()
{
    // The popover is a window of its own; it goes with the button, without calling back.
    if (m_popover) {
        m_popover->disconnect(this);
        delete m_popover;
    }
}

void InboxButton::follow(bool on)
{
    if (!on)
        close();
    setVisible(on);
}

void InboxButton::open()
{
    if (isOpen())
        return;
    m_panel = new InboxPanel(m_sources());
    m_popover = new ui::QuorPopover(m_panel, ui::ArrowEdge::bottom);
    connect(m_popover, &ui::QuorPopover::closed, this, [this] {
        if (m_popover)
            m_popover->deleteLater();
        // Cleared at once although deletion waits for the event loop, so isOpen() is already false
        // and a new popover can be opened.
        m_popover = nullptr;
        m_panel = nullptr;
        setActive(false);
    });
    setActive(true);
    m_popover->showAt(QRect(mapToGlobal(QPoint(0, 0)), size()));
}

void InboxButton::close()
{
    if (m_popover)
        m_popover->close();
}

} // namespace quor::inboxui
