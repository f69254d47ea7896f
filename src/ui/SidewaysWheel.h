// SPDX-License-Identifier: LicenseRef-Quor
// A row that scrolls only sideways, turned by any wheel.
#pragma once

class QScrollArea;

namespace quor::ui {

/// Makes a wheel over `area` scroll it sideways. A mouse wheel turns only vertically, and
/// a row without vertical room would take the turn and move nothing: the cards or buttons
/// past the window's edge could then be reached only by the scroll bar or a touchpad's
/// sideways swipe. A sideways turn counts as it is, a vertical one as the same amount
/// sideways (down moves on to the right); a touchpad's pixels move the row by as many
/// points and a notch (120 eighths of a degree) by `pointsPerNotch`, its fractions adding up.
void scrollSidewaysByWheel(QScrollArea& area, double pointsPerNotch = 40.0);

} // namespace quor::ui
