// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/ViewportOwnership.h"

#include "ui/EventMonitors.h"
#include "ui/PinchCatcher.h"
#include "ui/QuorControl.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabBar>

namespace quor::ui::ViewportOwnership {

// Decides whether an event belongs to a canvas, using Qt's window, focus and geometry state. The
// small predicates each answer one question, and firstFailure runs them in a fixed order and names
// the first that fails. The window test must stay first: it also stops a null canvas, which the
// later tests dereference.
bool hasWindow(const QWidget* canvas)
{
    // The window handle exists only once the native window has been created, so a canvas in a
    // window not yet shown can fail here.
    return canvas && canvas->window()->windowHandle() != nullptr;
}

bool isKeyWindow(const QWidget* window)
{
    return window && QApplication::activeWindow() == window;
}

bool hasAttachedSheet(const QWidget* window)
{
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        // A dialog is a window of its own, so its link to this window is found through its parent
        // widget, which may lie deep inside the window.
        if (w != window && w->isVisible() && w->windowModality() == Qt::WindowModal && w->parentWidget() &&
            w->parentWidget()->window() == window)
            return true;
    }
    return false;
}

bool hasModalWindow()
{
    return QApplication::activeModalWidget() != nullptr;
}

QRect visibleRect(const QWidget* canvas)
{
    QRect rect = canvas->rect();
    QPoint offset; // the canvas's origin in the coordinates of the widget w
    // Each ancestor's bounds are moved into canvas coordinates and intersected. A 100 by 100
    // canvas at (-20, 0) in a 50 by 80 parent has the offset (-20, 0), which leaves x from 20 to
    // 69 and y from 0 to 79. The walk stops at the window, whose position is on the screen.
    for (const QWidget* w = canvas; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        offset += w->pos();
        rect &= w->parentWidget()->rect().translated(-offset);
    }
    return rect;
}

bool isOpaqueChain(const QWidget* canvas)
{
    // Each opacity is compared alone and they are not multiplied, so several faint layers can
    // still pass.
    for (const QWidget* w = canvas; w; w = w->parentWidget()) {
        if (const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(w->graphicsEffect());
            effect && effect->isEnabled() && effect->opacity() <= 0.001)
            return false;
        if (w->isWindow() && w->windowOpacity() <= 0.001)
            return false;
    }
    return true;
}

bool isControlLike(const QWidget* widget)
{
    // The casts accept subclasses too; text editors such as QTextEdit match as scroll areas.
    return qobject_cast<const QuorControl*>(widget) || qobject_cast<const QAbstractButton*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QTabBar*>(widget) || qobject_cast<const QAbstractScrollArea*>(widget);
}

bool hitsControl(const QWidget* window, QPoint windowPoint)
{
    const QWidget* hit = window->childAt(windowPoint);
    // Climbing the parents makes a plain label inside a button count as the button. It also means
    // that a canvas placed inside a scroll area counts as over a control everywhere.
    for (const QWidget* w = hit ? hit : window; w; w = w->parentWidget())
        if (isControlLike(w))
            return true;
    return false;
}

std::optional<OwnershipCheck> firstFailure(const OwnershipQuery& query)
{
    const QWidget* canvas = query.canvas;
    if (!hasWindow(canvas))
        return OwnershipCheck::hasWindow;
    const QWidget* window = canvas->window();
    if (!query.active)
        return OwnershipCheck::active;
    if (!isKeyWindow(window))
        return OwnershipCheck::keyWindow;
    if (query.referenceWindow != window)
        return OwnershipCheck::referenceWindow;
    if (hasAttachedSheet(window))
        return OwnershipCheck::noSheet;
    if (hasModalWindow())
        return OwnershipCheck::noModal;
    if (!PinchCatcher::isVisible(canvas))
        return OwnershipCheck::visibleChain;
    // Kept for the pointer test below, so both tests judge the same rectangle.
    const QRect visible = visibleRect(canvas);
    if (visible.isEmpty())
        return OwnershipCheck::visibleRect;
    if (isTextObject(window->focusWidget()))
        return OwnershipCheck::noTextFocus;
    if (!isOpaqueChain(canvas))
        return OwnershipCheck::opaqueChain;
    const QPoint local = canvas->mapFromGlobal(query.pointerGlobal);
    if (!canvas->rect().contains(local) || !visible.contains(local))
        return OwnershipCheck::pointerInside;
    if (hitsControl(window, window->mapFromGlobal(query.pointerGlobal)))
        return OwnershipCheck::notOverControl;
    return std::nullopt;
}

} // namespace quor::ui::ViewportOwnership
