// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephUndoHistory.h"

#include <QtCore/QTimer>
#include <QtGui/QUndoStack>

namespace quor::cephview {
namespace {

/// One tracing edit: undo applies the state before it, redo the state after it.
class OrtoCephUndoStep : public QUndoCommand {
public:
    OrtoCephUndoStep(OrtoCephUndoHistory* history, OrtoCephUndoHistory::Snapshot before,
                     OrtoCephUndoHistory::Snapshot after, const QString& name, std::string markupKey)
        : QUndoCommand(name), m_history(history), m_before(std::move(before)), m_after(std::move(after)),
          m_markupKey(std::move(markupKey))
    {
    }

    // Null once the history is gone, so such a step belongs to no history in `owns`.
    const OrtoCephUndoHistory* history() const { return m_history; }

    void undo() override { apply(m_before); }

    void redo() override
    {
        // The push itself runs redo(); the screen already shows "after" then.
        if (m_pushed) {
            m_pushed = false;
            return;
        }
        apply(m_after);
    }

private:
    void apply(const OrtoCephUndoHistory::Snapshot& snapshot)
    {
        if (m_history)
            m_history->applyStep(snapshot, m_markupKey);
    }

    // Guarded because the stack holding the steps can outlive the history; undo and redo then do
    // nothing.
    QPointer<OrtoCephUndoHistory> m_history;
    OrtoCephUndoHistory::Snapshot m_before;
    OrtoCephUndoHistory::Snapshot m_after;
    std::string m_markupKey;
    // True until the first redo(), the one QUndoStack::push makes itself; later redos apply
    // "after".
    bool m_pushed = true;
};

} // namespace

OrtoCephUndoHistory::OrtoCephUndoHistory(QObject* parent) : QObject(parent) {}

OrtoCephUndoHistory::~OrtoCephUndoHistory() = default;

void OrtoCephUndoHistory::setUndoStack(QUndoStack* stack) { m_stack = stack; }

void OrtoCephUndoHistory::setApply(CurrentKey currentKey, Apply apply)
{
    m_currentKey = std::move(currentKey);
    m_apply = std::move(apply);
}

bool OrtoCephUndoHistory::commit(const Snapshot& current, const QString& actionName, const std::string& markupKey)
{
    if (!m_editStart)
        return false;
    // The edit start is taken out before anything is compared, so an edit that changed nothing is
    // over as well and a second `commit` without a new `begin` pushes nothing.
    Snapshot before = std::move(*m_editStart);
    m_editStart.reset();
    if (!before.differsForHistory(current) || !m_stack)
        return false;
    // The stack takes ownership of the step and deletes any undone steps above it.
    m_stack->push(new OrtoCephUndoStep(this, std::move(before), current, actionName, markupKey));
    return true;
}

void OrtoCephUndoHistory::removeAllSteps()
{
    m_editStart.reset();
    if (!m_stack)
        return;
    if (m_applying) {
        // Clearing now would delete the step that is running.
        if (!m_clearPending) {
            // Several requests during one step share a single deferred clear.
            m_clearPending = true;
            // With `this` as the context, the call is dropped if the history is destroyed first.
            QTimer::singleShot(0, this, [this] {
                m_clearPending = false;
                if (m_stack)
                    m_stack->clear();
            });
        }
        return;
    }
    m_stack->clear();
}

void OrtoCephUndoHistory::applyStep(const Snapshot& snapshot, const std::string& markupKey)
{
    // Both callbacks are tested before use, since calling an empty std::function throws.
    if (!m_apply || !m_currentKey || m_currentKey() != markupKey)
        return;
    // Set around the callback so that a `removeAllSteps` made from inside it defers its clear.
    m_applying = true;
    m_apply(snapshot);
    m_applying = false;
}

} // namespace quor::cephview

namespace quor::cephview {

bool OrtoCephUndoHistory::owns(const QUndoCommand* command) const
{
    // The cast gives null for a null pointer and for commands of other types, so both count as not
    // owned.
    const auto* step = dynamic_cast<const OrtoCephUndoStep*>(command);
    return step && step->history() == this;
}

} // namespace quor::cephview
