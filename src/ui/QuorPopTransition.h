// SPDX-License-Identifier: LicenseRef-Quor
// The pop-in of small panels and popovers: a fade with a grow from 96 % about an anchor.
#pragma once

#include <QtCore/QPointF>

class QWidget;

namespace quor::ui {

/// The look of a popping view in one phase: fully present when `shown`; otherwise
/// transparent and, unless reduced motion is on, at 96 % about the anchor (a unit
/// point of the view: top-trailing is (1, 0)).
struct QuorPopPhase {
    double scale = 1;
    double opacity = 1;
    static QuorPopPhase at(bool shown, bool reduceMotion);
};

/// Shows `widget` with the pop-in (the kit's pop spring: response 0.26 s, damping
/// 0.86). A top-level window fades; a child widget also grows about `anchor` by
/// animating its geometry from 96 %.
void popIn(QWidget* widget, QPointF anchor);

} // namespace quor::ui
