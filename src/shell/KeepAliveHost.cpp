// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/KeepAliveHost.h"

#include "shell/UndoKeyFilter.h"
#include "ui/CommandChord.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QUndoStack>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <vector>

namespace quor::shell {

namespace {

// Keeps a mode's screen in existence while it is hidden and finds the undo history that belongs to
// a window. Each host joins a process-wide list on construction and leaves it on destruction, and
// the window lookups walk that list. A change of active state drives mouse transparency, focus,
// the delayed hide and the signal that activation callbacks hang on. Undo prefers an active host
// and falls back to a second list, of overlay screens. Neither list is locked.
std::vector<KeepAliveHost*>& registry()
{
    static std::vector<KeepAliveHost*> hosts;
    return hosts;
}

void installUndoKeyFilterOnce()
{
    static bool installed = false;
    // Without an application object the flag stays unset, so the next host constructed tries
    // again.
    if (installed || !qApp)
        return;
    qApp->installEventFilter(new UndoKeyFilter(qApp));
    installed = true;
}

} // namespace

KeepAliveHost::KeepAliveHost(QWidget* parent)
    : QWidget(parent), m_undoStack(new QUndoStack(this)), m_hideTimer(new QTimer(this))
{
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, [this] {
        if (!m_active)
            hide();
    });
    registry().push_back(this);
    installUndoKeyFilterOnce();
}

KeepAliveHost::~KeepAliveHost()
{
    auto& hosts = registry();
    hosts.erase(std::remove(hosts.begin(), hosts.end(), this), hosts.end());
}

void KeepAliveHost::setContent(QWidget* content)
{
    delete m_content;
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    content->setGeometry(rect());
    // Changing the parent leaves a widget hidden, so it needs an explicit show.
    content->show();
}

void KeepAliveHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

void KeepAliveHost::setActive(bool active, int hideDelayMs)
{
    // Hosts start active, so a first call with true emits nothing. A repeated deactivation does
    // not restart a running hide delay.
    if (active == m_active)
        return;
    m_active = active;
    m_hideTimer->stop();
    // An inactive host lets every click and scroll through to what lies behind it,
    // also while it is still visible during its hide delay.
    setAttribute(Qt::WA_TransparentForMouseEvents, !active);
    // The command chord and other pane actions ask this, so a mode on its way out
    // takes no chord during its hide delay.
    setProperty(ui::rendererActiveProperty, active);
    if (active) {
        show();
        restoreFocus();
    } else {
        // Focus is released before hiding, because hiding a focused widget makes Qt move the focus
        // on and the widget to remember would be lost.
        releaseFocus();
        if (hideDelayMs <= 0)
            hide();
        else
            m_hideTimer->start(hideDelayMs);
    }
    emit rendererActiveChanged(active);
}

void KeepAliveHost::releaseFocus()
{
    QWidget* focus = window() ? window()->focusWidget() : nullptr;
    if (!focus || !isAncestorOf(focus))
        return;
    m_releasedFocus = focus;
    focus->clearFocus();
}

void KeepAliveHost::restoreFocus()
{
    QPointer<QWidget> focus = m_releasedFocus;
    // Cleared before the checks, so a remembered widget is used for one reactivation at most.
    m_releasedFocus = nullptr;
    if (!focus || !isAncestorOf(focus))
        return;
    QWidget* current = window()->focusWidget();
    if (current && current != window())
        return; // another view took the focus meanwhile and keeps it
    focus->setFocus(Qt::OtherFocusReason);
}

KeepAliveHost* KeepAliveHost::activeHost(const QWidget* window)
{
    if (!window)
        return nullptr;
    std::vector<KeepAliveHost*> candidates;
    // A host in its hide delay is still visible but no longer active, so it does not qualify.
    for (KeepAliveHost* host : registry())
        if (host->window() == window && host->m_active && !host->isHidden() && host->isVisibleTo(host->window()))
            candidates.push_back(host);
    if (candidates.empty())
        return nullptr;
    if (const QWidget* focus = window->focusWidget()) {
        for (KeepAliveHost* host : candidates)
            if (host->isAncestorOf(focus))
                return host;
    }
    // The list keeps construction order, so without a focus match the oldest qualifying host wins.
    return candidates.front();
}

KeepAliveHost* KeepAliveHost::enclosing(const QWidget* widget)
{
    // The search starts at the parent: passing a host itself yields an outer host or null.
    for (QWidget* parent = widget ? widget->parentWidget() : nullptr; parent; parent = parent->parentWidget())
        if (auto* host = qobject_cast<KeepAliveHost*>(parent))
            return host;
    return nullptr;
}

namespace {

std::vector<std::pair<QPointer<QWidget>, QPointer<QUndoStack>>>& overlayStacks()
{
    static std::vector<std::pair<QPointer<QWidget>, QPointer<QUndoStack>>> stacks;
    return stacks;
}

} // namespace

void KeepAliveHost::setOverlayUndoStack(QWidget* screen, QUndoStack* stack)
{
    auto& stacks = overlayStacks();
    // Removes entries of destroyed screens and any earlier entry for this screen, so a screen has
    // one stack at most and a null stack just unregisters it.
    std::erase_if(stacks, [screen](const auto& entry) { return !entry.first || entry.first == screen; });
    if (screen && stack)
        stacks.emplace_back(screen, stack);
}

QUndoStack* KeepAliveHost::undoStackInWindow(const QWidget* window)
{
    if (KeepAliveHost* host = activeHost(window))
        return host->m_undoStack;
    for (const auto& [screen, stack] : overlayStacks())
        if (screen && stack && screen->window() == window && screen->isVisible())
            return stack;
    return nullptr;
}

bool KeepAliveHost::undoInWindow(const QWidget* window, bool redo)
{
    QUndoStack* stack = undoStackInWindow(window);
    if (!stack)
        return false;
    // An empty history returns false, the same as having no stack.
    if (redo ? !stack->canRedo() : !stack->canUndo())
        return false;
    redo ? stack->redo() : stack->undo();
    return true;
}

void onViewerActivation(KeepAliveHost* host, QObject* receiver, std::function<void()> action)
{
    if (!host)
        return;
    QObject::connect(host, &KeepAliveHost::rendererActiveChanged, receiver, [action = std::move(action)](bool active) {
        if (active)
            action();
    });
}

} // namespace quor::shell
