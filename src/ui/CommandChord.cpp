// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/CommandChord.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

namespace quor::ui {

// Turns monitored input into a chord signal and runs actions on it. Making a CommandChordAction
// calls install, which hooks the one CommandChord into EventMonitors; handleEvent reduces each
// event to a detector input and emits commandChord when step answers true. Every action hears that
// signal and decides for itself, from isRendererActive, visibility and the active window, whether
// to run.
bool isRendererActive(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(rendererActiveProperty);
        if (value.isValid() && !value.toBool())
            return false;
    }
    return true;
}

bool CommandChordDetector::step(const Input& input)
{
    if (std::holds_alternative<Reset>(input)) {
        *this = CommandChordDetector{};
        return false;
    }
    if (std::holds_alternative<OtherInput>(input)) {
        // Input with no Ctrl key held leaves no mark, so typing just before the chord does not
        // block it.
        if (leftDown || rightDown)
            spoiled = true;
        return false;
    }
    const auto& m = std::get<Modifiers>(input);
    leftDown = m.left;
    rightDown = m.right;
    if (!leftDown && !rightDown) {
        fired = false;
        spoiled = false;
        return false;
    }
    if (m.other)
        spoiled = true;
    // Both keys stay down through later modifier changes, so fired blocks a repeat. Left then
    // right fires; letting go of right and pressing it again with left held does not, since fired
    // is cleared only when both are up.
    if (leftDown && rightDown && !fired && !spoiled) {
        fired = true;
        return true;
    }
    return false;
}

CommandChord& CommandChord::instance()
{
    static auto* chord = new CommandChord; // lives for the whole run
    return *chord;
}

void CommandChord::install()
{
    CommandChord& chord = instance();
    if (chord.installed_)
        return;
    chord.installed_ = true;
    const InputKinds kinds = InputKind::MouseDown | InputKind::KeyDown | InputKind::ModifiersChanged |
                             InputKind::Rotate | InputKind::Wheel | InputKind::Magnify;
    EventMonitors::instance().add(kinds, [&chord](const InputEvent& input) { return chord.handleEvent(input); });
    connect(qApp, &QGuiApplication::applicationStateChanged, &chord, [](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            reset();
    });
}

void CommandChord::reset()
{
    instance().detector_.step(CommandChordDetector::Reset{});
}

bool CommandChord::handleEvent(const InputEvent& input)
{
    CommandChordDetector::Input step = CommandChordDetector::OtherInput{};
    if (input.kind == InputKind::ModifiersChanged) {
        // Ctrl is left out of this mask because its two keys are passed as left and right; with it
        // in, every chord would count as spoiled.
        const Qt::KeyboardModifiers others =
            Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier | Qt::GroupSwitchModifier;
        step = CommandChordDetector::Modifiers{input.modifiers.leftCtrl, input.modifiers.rightCtrl,
                                               (input.modifiers.flags & others) != Qt::NoModifier};
    }
    if (detector_.step(step))
        emit commandChord();
    return false; // the chord never consumes an event
}

CommandChordAction::CommandChordAction(QWidget* view, std::function<void()> action)
    : QObject(view), view_(view), action_(std::move(action))
{
    CommandChord::install();
    connect(&CommandChord::instance(), &CommandChord::commandChord, this, &CommandChordAction::chord);
}

void CommandChordAction::chord()
{
    // view_ is a QPointer and reads null once the view is destroyed; an empty action would throw
    // when called.
    if (!view_ || !action_)
        return;
    if (isRendererActive(view_) && view_->isVisible() && view_->isActiveWindow())
        action_();
}

CommandChordAction* onCommandChord(QWidget* view, std::function<void()> action)
{
    return new CommandChordAction(view, std::move(action));
}

} // namespace quor::ui
