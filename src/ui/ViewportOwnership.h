// SPDX-License-Identifier: LicenseRef-Quor
// Whether an input event belongs to an image canvas: twelve tests over Qt's window state.
#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>

#include <optional>

class QWidget;

namespace quor::ui {

/// The ownership tests in the order they are made; the first that fails makes an event
/// foreign to the canvas.
enum class OwnershipCheck {
    hasWindow,       ///< the canvas sits in a created window
    active,          ///< the canvas takes input at all
    keyWindow,       ///< its window is the active window
    referenceWindow, ///< the event came to that window
    noSheet,         ///< no window-modal dialog is open on that window
    noModal,         ///< no modal window is open in the application
    visibleChain,    ///< neither the canvas nor an ancestor is hidden or transparent
    visibleRect,     ///< some of the canvas is inside its ancestors' bounds
    noTextFocus,     ///< the window's focus widget takes no text
    opaqueChain,     ///< the canvas, its ancestors and the window are drawn above 0.001 opacity
    pointerInside,   ///< the pointer lies in the canvas's visible part
    notOverControl,  ///< the widget under the pointer is no control, scroll area or text view
};

/// One event as the ownership tests see it.
struct OwnershipQuery {
    const QWidget* canvas = nullptr;
    bool active = false;
    const QWidget* referenceWindow = nullptr; ///< the event's window, else the active window
    QPoint pointerGlobal;                     ///< the pointer, read outside the event stream
};

namespace ViewportOwnership {

bool hasWindow(const QWidget* canvas);
bool isKeyWindow(const QWidget* window);
bool hasAttachedSheet(const QWidget* window);
bool hasModalWindow();
/// The part of the canvas inside all its ancestors' bounds, in canvas coordinates.
QRect visibleRect(const QWidget* canvas);
/// Whether the widget and every ancestor, and its window, have an opacity above 0.001.
bool isOpaqueChain(const QWidget* canvas);
/// Whether the widget is a control (a kit control, button, slider, combo box, spin box,
/// line edit or tab bar), a scroll area or a text view.
bool isControlLike(const QWidget* widget);
/// Whether the widget hit at `windowPoint`, or an ancestor of it, is control-like.
bool hitsControl(const QWidget* window, QPoint windowPoint);

/// The first test that fails, or none when the event belongs to the canvas.
std::optional<OwnershipCheck> firstFailure(const OwnershipQuery& query);

} // namespace ViewportOwnership

} // namespace quor::ui
