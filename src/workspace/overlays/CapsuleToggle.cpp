// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/CapsuleToggle.h"

namespace quor::workspace {

// Each click goes through setOn(), which changes the button kind only when the state differs, and
// toggled() is emitted afterwards, so listeners already see the new isOn() value.
CapsuleToggle::CapsuleToggle(const QString& title, QWidget* parent) : ui::QuorButton(title, ui::QuorButtonKind::ghost, parent)
{
    setCompact(true);
    setAccessibleName(title);
    connect(this, &ui::QuorControl::clicked, this, [this] {
        setOn(!m_on);
        emit toggled(m_on);
    });
}

void CapsuleToggle::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    setKind(on ? ui::QuorButtonKind::primary : ui::QuorButtonKind::ghost);
}

} // namespace quor::workspace
