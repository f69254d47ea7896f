// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/EmptyModeScreen.h"

#include "shell/ShellColors.h"
#include "ui/WindowTheme.h"

#include <QtGui/QPainter>

namespace quor::shell {

// Paints a centred title over the window background, or over whatever lies behind when the
// backdrop is `none`; title and backdrop are fixed at construction, so there is no update path to
// keep in step.
EmptyModeScreen::EmptyModeScreen(QString title, Backdrop backdrop, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)), m_backdrop(backdrop)
{
}

void EmptyModeScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_backdrop == Backdrop::window)
        painter.fillRect(rect(), ui::windowBackgroundColour());
    painter.setFont(ui::uiFont(15, QFont::Medium));
    painter.setPen(ui::QuorPalette::textTertiary());
    painter.drawText(rect(), Qt::AlignCenter, m_title);
}

} // namespace quor::shell
