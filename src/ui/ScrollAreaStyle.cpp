// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/ScrollAreaStyle.h"

namespace quor::ui {

// Builds two Qt style sheets as plain text; the second is a background rule followed by the whole
// of the first, so a change to the bar rules reaches both.
QString thinScrollBarStyle()
{
    // The 3px radius is half the 6px thickness, which rounds the handle's ends fully; change the
    // two together.
    return QStringLiteral(
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
        "QScrollBar:horizontal { height: 6px; background: transparent; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 64); border-radius: 3px; min-height: 20px; }"
        "QScrollBar::handle:horizontal { background: rgba(255, 255, 255, 64); border-radius: 3px; min-width: 20px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");
}

QString clearScrollAreaStyle()
{
    return QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }") +
           thinScrollBarStyle();
}

} // namespace quor::ui
