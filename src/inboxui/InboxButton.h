// SPDX-License-Identifier: LicenseRef-Quor
// The sidebar's inbox button and its popover with the receive-code panel.
#pragma once

#include "inboxui/InboxPanel.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorPopover.h"

#include <QtCore/QPointer>

namespace quor::library {
class InboxSwitch;
}

namespace quor::inboxui {

/// A tool-bar button (tray) shown only while the inbox switch is on, following it at
/// once. A press opens the receive-code panel in a popover below the button; a
/// second press, Esc or a click elsewhere closes it. The button is active while
/// the popover is open. Main thread.
class InboxButton : public ui::QuorIconButton {
    Q_OBJECT
public:
    /// `sources` is asked at each opening, so the inbox is built only when first needed.
    InboxButton(std::function<InboxPanelSources()> sources, library::InboxSwitch& inboxSwitch,
                QWidget* parent = nullptr);
    ~InboxButton() override;

    bool isOpen() const { return m_popover != nullptr; }
    /// The open popover's panel; null while closed.
    InboxPanel* panel() const { return m_panel; }
    void open();
    void close();

private:
    void follow(bool on);

    std::function<InboxPanelSources()> m_sources;
    QPointer<ui::QuorPopover> m_popover;
    QPointer<InboxPanel> m_panel;
};

} // namespace quor::inboxui
