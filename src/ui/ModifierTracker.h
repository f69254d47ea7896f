// SPDX-License-Identifier: LicenseRef-Quor
// The modifier keys that are down after each key event, with left and right Ctrl told apart.
#pragma once

#include <QtCore/QEvent>
#include <QtCore/Qt>

#include <cstdint>

class QKeyEvent;

namespace quor::ui {

/// Native scan codes of the keys the input layer tells apart. X11 and Wayland both report
/// the XKB key code (the evdev code plus 8) as `QKeyEvent::nativeScanCode()`.
namespace ScanCode {
inline constexpr std::uint32_t leftCtrl = 37;
inline constexpr std::uint32_t rightCtrl = 105;
} // namespace ScanCode

/// The keyboard modifiers in force after one event: Qt's flags plus which Ctrl keys are down.
struct ModifierState {
    Qt::KeyboardModifiers flags;
    bool leftCtrl = false;
    bool rightCtrl = false;

    bool has(Qt::KeyboardModifier modifier) const { return flags.testFlag(modifier); }
    /// The flags among Shift, Ctrl, Alt and Meta (Keypad and group switch left out).
    Qt::KeyboardModifiers chordFlags() const
    {
        return flags & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    }
};

/// Whether a key is a modifier key (Shift, Ctrl, Alt, AltGr, Meta or Super).
bool isModifierKey(int key);

/// Follows the modifier keys through the application's key events. The window system
/// reports the state before a key event and `QKeyEvent::modifiers()` flips the key's own
/// modifier, which is wrong while the other key of a pair is held; so the tracker takes the
/// raw state, applies the key itself and tells the two Ctrl keys apart by scan code. A Ctrl
/// key whose release was missed (the window lost the keyboard) is forgotten as soon as an
/// event arrives without Ctrl. Main thread only.
class ModifierTracker {
public:
    /// Feeds a key press or release and answers the state after it. An auto-repeated release
    /// of a modifier key (X11 sends release/press pairs while a key is held) changes nothing.
    ModifierState feedKey(const QKeyEvent& event);
    /// Feeds the modifiers of a pointer or gesture event and answers the state in force.
    ModifierState feedModifiers(Qt::KeyboardModifiers flags);
    /// Forgets every key, as when the application loses the keyboard.
    void reset();

    ModifierState state() const { return state_; }

private:
    void reconcileCtrl();

    ModifierState state_;
};

} // namespace quor::ui
