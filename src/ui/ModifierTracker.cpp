// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/ModifierTracker.h"

#include <QtGui/QKeyEvent>

namespace quor::ui {
namespace {

Qt::KeyboardModifier modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_AltGr:
        return Qt::GroupSwitchModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

} // namespace

bool isModifierKey(int key)
{
    return modifierOfKey(key) != Qt::NoModifier;
}

ModifierState ModifierTracker::feedKey(const QKeyEvent& event)
{
    // QKeyEvent::modifiers() flips the key's own modifier, which goes wrong while the other
    // Ctrl key is held; the raw state is the one the window system reported.
    const Qt::KeyboardModifiers raw = event.QInputEvent::modifiers();
    const Qt::KeyboardModifier own = modifierOfKey(event.key());
    if (own == Qt::NoModifier)
        return feedModifiers(raw);
    const bool pressed = event.type() == QEvent::KeyPress;
    if (!pressed && event.isAutoRepeat())
        return state_;

    // Every other modifier is as the event says; the key's own modifier is what the key does.
    Qt::KeyboardModifiers flags = raw;
    if (own != Qt::ControlModifier) {
        flags.setFlag(own, pressed);
        return feedModifiers(flags);
    }
    // A press that the event reports without Ctrl (X11 gives the state before the event)
    // means no other Ctrl key is down, whatever a missed release left behind.
    if (pressed && !raw.testFlag(Qt::ControlModifier)) {
        state_.leftCtrl = false;
        state_.rightCtrl = false;
    }
    // A Ctrl key without a known scan code (synthetic input) counts as the left one.
    if (event.nativeScanCode() == ScanCode::rightCtrl)
        state_.rightCtrl = pressed;
    else
        state_.leftCtrl = pressed;
    flags.setFlag(Qt::ControlModifier, state_.leftCtrl || state_.rightCtrl);
    state_.flags = flags;
    return state_;
}

ModifierState ModifierTracker::feedModifiers(Qt::KeyboardModifiers flags)
{
    state_.flags = flags;
    reconcileCtrl();
    return state_;
}

void ModifierTracker::reset()
{
    state_ = ModifierState{};
}

void ModifierTracker::reconcileCtrl()
{
    if (!state_.flags.testFlag(Qt::ControlModifier)) {
        state_.leftCtrl = false;
        state_.rightCtrl = false;
    }
}

} // namespace quor::ui
