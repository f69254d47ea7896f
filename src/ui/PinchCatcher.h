// SPDX-License-Identifier: LicenseRef-Quor
// Pinch routing: every pinch of the application goes to the slice pane the pointer last moved over.
#pragma once

#include "ui/EventMonitors.h"

#include <QtCore/QPointF>

class QWidget;

namespace quor::ui {

/// A view that takes routed pinches (the slice-pane catchers). Implemented by a QWidget
/// subclass; `setCurrentPinchCatcher` takes the widget.
class PinchCatcher {
public:
    virtual ~PinchCatcher() = default;

    /// One pinch step: the magnification of the gesture event (0.1 zooms in by a tenth)
    /// and the pointer in the window's coordinates (origin top left).
    virtual void handlePinch(double magnification, QPointF windowPoint) = 0;

    /// Whether neither `view` nor any ancestor is hidden or drawn at an opacity below 0.01
    /// (a `QGraphicsOpacityEffect`; a widget without one counts as opaque). The window
    /// itself, the size and the clipping are not looked at.
    static bool isVisible(const QWidget* view);
};

/// The app-wide pinch target, or none. Weak: it becomes none when the widget goes away.
QWidget* currentPinchCatcher();
/// Makes `view` the pinch target (none clears it). A widget that is not a `PinchCatcher`
/// clears it too.
void setCurrentPinchCatcher(QWidget* view);

/// The pinch monitor. Ctrl + wheel zooms like a pinch on every session: a wheel notch
/// (120 eighths of a degree) counts as a magnification of 0.1.
namespace PinchZoom {

inline constexpr double magnificationPerNotch = 0.1;

/// The magnification a zoom input stands for: a pinch's own value, or Ctrl + wheel's
/// vertical notches (none for any other input).
std::optional<double> magnification(const InputEvent& input);

/// Routes a pinch (or Ctrl + wheel) to the current catcher while it is in a window and
/// visible, and consumes it; otherwise passes it on (answers false).
bool monitorHandler(const InputEvent& input);

/// Installs the monitor, once per run.
void install();

} // namespace PinchZoom

} // namespace quor::ui
