// SPDX-License-Identifier: LicenseRef-Quor
// Style sheets of the scroll areas on the dark panels.
#pragma once

#include <QtCore/QString>

namespace quor::ui {

/// Thin scroll bars in the panel's colours: a rounded translucent white handle on a clear
/// track, with no arrow buttons. A style sheet that sets any background on a scroll bar must
/// also give its parts, or Qt draws the bar as plain outlined boxes.
QString thinScrollBarStyle();

/// A scroll area that lets its panel show through (the area, its viewport and the list in it
/// are clear), with the thin scroll bars of `thinScrollBarStyle`. The clear rule reaches the
/// scroll bars too, which is why both come as one sheet.
QString clearScrollAreaStyle();

} // namespace quor::ui
