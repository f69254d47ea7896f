// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/ComparisonUndo.h"

#include <QUndoCommand>

namespace quor::comparisonview {
namespace {

// Ties undo steps to an object, so that they do nothing once it is gone and can be withdrawn as a
// group. The stack owns each pushed command and calls redo() during the push; that first call only
// sets a flag. Removal recognises these commands by type and target, so other steps on a shared
// stack stay.
class TargetUndoCommand : public QUndoCommand {
public:
    TargetUndoCommand(QObject* target, const QString& name, std::function<void()> undo, std::function<void()> redo)
        : QUndoCommand(name), m_target(target), m_undo(std::move(undo)), m_redo(std::move(redo))
    {
    }

    const QObject* target() const { return m_target.data(); }

    void undo() override
    {
        if (m_target)
            m_undo();
    }
    void redo() override
    {
        // The change itself was made before the step was pushed.
        if (!m_pushed) {
            m_pushed = true;
            return;
        }
        if (m_target)
            m_redo();
    }

private:
    QPointer<QObject> m_target;
    std::function<void()> m_undo;
    std::function<void()> m_redo;
    bool m_pushed = false;
};

} // namespace

void pushComparisonUndo(QUndoStack* stack, QObject* target, const QString& name, std::function<void()> undo,
                        std::function<void()> redo)
{
    if (stack)
        stack->push(new TargetUndoCommand(target, name, std::move(undo), std::move(redo)));
}

void removeComparisonUndoSteps(QUndoStack* stack, const QObject* target)
{
    if (!stack)
        return;
    // Runs from the top because undo() and redo() delete an obsolete step and shift those above
    // it. With three matching steps and index 2, step 2 goes through redo(), then 1 and 0 through
    // undo().
    for (int i = stack->count() - 1; i >= 0; --i) {
        const auto* command = dynamic_cast<const TargetUndoCommand*>(stack->command(i));
        if (!command || command->target() != target)
            continue;
        // An obsolete command is deleted by the stack when it is reached, without being run.
        const_cast<QUndoCommand*>(stack->command(i))->setObsolete(true);
        if (i == stack->index() - 1)
            stack->undo();
        else if (i == stack->index())
            stack->redo();
    }
}

} // namespace quor::comparisonview
