// SPDX-License-Identifier: LicenseRef-Quor
// A container that keeps a mode's screen alive while another mode is shown.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QTimer;
class QUndoStack;

namespace quor::shell {

/// Holds one viewer-mode screen and its own undo history. Deactivated, the host
/// stops taking pointer input at once, gives up the keyboard focus it held (and
/// remembers the widget) and hides itself after a delay; reactivated within the
/// delay it never hides. Its screen is never rebuilt. `rendererActive` tells the
/// screen whether its mode is the one on display.
///
/// Ctrl+Z and Ctrl+Shift+Z (the physical Z key, whatever the layout) go to the
/// undo stack of the active, visible host of the window, unless a text field has
/// the focus (it keeps its own undo). Main thread only.
class KeepAliveHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultHideDelayMs = 250;

    explicit KeepAliveHost(QWidget* parent = nullptr);
    ~KeepAliveHost() override;

    /// Puts `content` in the host (filling it); the host owns it.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    QUndoStack* undoStack() const { return m_undoStack; }
    bool isActive() const { return m_active; }
    /// Same as `isActive`: true only while the host's mode is the one on display.
    bool rendererActive() const { return m_active; }

    /// Activates or deactivates; a deactivation hides the host after `hideDelayMs`
    /// (at once when it is not positive).
    void setActive(bool active, int hideDelayMs = defaultHideDelayMs);

    /// The host that an undo in `window` goes to: an active, visible host that holds
    /// the focus widget, else the first active, visible host; none when there is none.
    static KeepAliveHost* activeHost(const QWidget* window);
    /// The host that encloses `widget`, if any.
    static KeepAliveHost* enclosing(const QWidget* widget);

    /// Undoes or redoes in the active host of `window`; false when nothing was done.
    static bool undoInWindow(const QWidget* window, bool redo);
    /// Gives an overlay screen (which has no host) its own undo history: while `screen` is
    /// shown in a window without an active host, undo there goes to `stack`. Both are held
    /// weakly; a destroyed screen drops out by itself.
    static void setOverlayUndoStack(QWidget* screen, QUndoStack* stack);
    /// The undo history of `window`: the active host's, else a shown overlay screen's.
    static QUndoStack* undoStackInWindow(const QWidget* window);

signals:
    /// Emitted on every change of `rendererActive`.
    void rendererActiveChanged(bool active);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void releaseFocus();
    void restoreFocus();

    QPointer<QWidget> m_content;
    QUndoStack* m_undoStack = nullptr;
    QTimer* m_hideTimer = nullptr;
    QPointer<QWidget> m_releasedFocus;
    bool m_active = true;
};

/// Runs `action` each time `host` becomes active again, never when first shown.
/// With no host (a screen outside a kept-alive host) the action never runs.
/// The connection ends with `receiver`.
void onViewerActivation(KeepAliveHost* host, QObject* receiver, std::function<void()> action);

} // namespace quor::shell
