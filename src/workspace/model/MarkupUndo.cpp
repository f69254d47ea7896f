// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/model/MarkupUndo.h"

#include <QPointer>
#include <QUndoCommand>
#include <QUndoStack>

namespace quor::workspace {

namespace {

// Keeps markup edits undoable as whole snapshots and can take back the latest pane click. A change
// is made first; registerStep then gives it a fresh token, stores that in the model's lastUndoStep
// and pushes a command holding the earlier markup. recordClick compares lastUndoStep before and
// after its action to tie a click to its step, and undoLastClick uses that token to find the entry
// again. Drag snapshot, click record and last token live in the model, not here.
const QString kDeleteAllMarkup = QStringLiteral("Удалить всю разметку MPR");

// One markup step: holds the other side's markup and swaps it with the present one on
// every undo and redo.
class MarkupUndoCommand : public QUndoCommand {
public:
    MarkupUndoCommand(DentalViewModel& model, DentalMarkupSnapshot snapshot, MarkupUndoToken step, const QString& name)
        : QUndoCommand(name), m_model(&model), m_seriesId(model.seriesId()), m_generation(model.generation()),
          m_snapshot(std::move(snapshot)), m_step(std::move(step))
    {
    }

    const MarkupUndoToken& step() const { return m_step; }

    void undo() override { apply(); }
    void redo() override
    {
        // The change itself was made before the step was pushed.
        if (m_pushed) {
            apply();
            return;
        }
        // QUndoStack::push calls redo at once. Swallowing that first call keeps m_snapshot on the
        // earlier markup; a swap here would revert the edit just made.
        m_pushed = true;
    }

private:
    void apply()
    {
        DentalViewModel* model = m_model.data();
        // A step of another series (the model was rebound) must not write into this one.
        if (!model || model->generation() != m_generation || model->seriesId() != m_seriesId)
            return;
        // Must be read before restoreMarkup overwrites it, or the way back would be lost.
        DentalMarkupSnapshot present = model->markupSnapshot();
        model->restoreMarkup(m_snapshot);
        model->lastUndoStep = m_step;
        m_snapshot = std::move(present);
    }

    QPointer<DentalViewModel> m_model;
    std::string m_seriesId;
    std::uint64_t m_generation = 0;
    DentalMarkupSnapshot m_snapshot;
    MarkupUndoToken m_step;
    bool m_pushed = false;
};

// Drops the step's entry from the stack without running it.
void removeStep(QUndoStack& stack, const MarkupUndoToken& step)
{
    for (int i = stack.count() - 1; i >= 0; --i) {
        const auto* command = dynamic_cast<const MarkupUndoCommand*>(stack.command(i));
        if (!command || command->step() != step)
            continue;
        // An obsolete command is deleted by the stack when it is reached, without being run.
        const_cast<QUndoCommand*>(stack.command(i))->setObsolete(true);
        // Only the entries next to the stack index can be reached at once. With three entries and
        // index 3, the entry at 2 goes through undo(), leaving count and index at 2. An entry
        // further away stays marked until undo or redo gets to it.
        if (i == stack.index() - 1)
            stack.undo();
        else if (i == stack.index())
            stack.redo();
    }
}

} // namespace

void MarkupUndo::registerStep(const DentalMarkupSnapshot& before, const QString& name)
{
    MarkupUndoToken step = makeMarkupUndoToken();
    // Stored before the push, which moves the token into the command.
    m_model.lastUndoStep = step;
    if (QUndoStack* stack = m_model.undoStack())
        stack->push(new MarkupUndoCommand(m_model, before, std::move(step), name));
}

void MarkupUndo::performUndoableMarkupChange(const QString& name, const std::function<void()>& edit)
{
    DentalMarkupSnapshot before = m_model.markupSnapshot();
    edit();
    // Nothing compares the markup, so an edit that changes nothing still gets a step.
    registerStep(before, name);
}

void MarkupUndo::beginDragUndo()
{
    if (!m_model.dragUndoSnapshot)
        m_model.dragUndoSnapshot = m_model.markupSnapshot();
}

bool MarkupUndo::registerDragUndo(const QString& name)
{
    if (!m_model.dragUndoSnapshot)
        return false;
    DentalMarkupSnapshot before = std::move(*m_model.dragUndoSnapshot);
    m_model.dragUndoSnapshot.reset();
    registerStep(before, name);
    return true;
}

void MarkupUndo::deleteAllMarkup()
{
    DentalMarkupSnapshot before = m_model.markupSnapshot();
    if (before.isEmpty())
        return;
    m_model.restoreMarkup(DentalMarkupSnapshot::empty());
    registerStep(before, kDeleteAllMarkup);
}

void MarkupUndo::recordClick(const std::function<void()>& action, double time)
{
    ClickRecord record;
    record.time = time;
    record.markup = m_model.markupSnapshot();
    record.inProgress = m_model.inProgress();
    record.inProgressPlane = m_model.inProgressPlane();
    record.createdMeasurementIDs = m_model.createdMeasurementIDs;
    const MarkupUndoToken stepBefore = m_model.lastUndoStep;
    action();
    // An action that registers no step leaves the token as it was; record.step then stays null and
    // a take-back touches neither stack nor markup.
    if (m_model.lastUndoStep && m_model.lastUndoStep != stepBefore)
        record.step = m_model.lastUndoStep;
    m_model.lastClick = std::move(record);
}

bool MarkupUndo::undoLastClick(double now, double interval)
{
    if (!m_model.lastClick)
        return false;
    ClickRecord record = std::move(*m_model.lastClick);
    m_model.lastClick.reset();
    // The limit is inclusive: with a click at 10.0 and an interval of 0.5, 10.5 is taken back and
    // 10.6 is not.
    if (now - record.time > interval)
        return false;
    if (record.step) {
        if (QUndoStack* stack = m_model.undoStack())
            removeStep(*stack, record.step);
        if (m_model.lastUndoStep == record.step)
            m_model.lastUndoStep.reset();
        // Removing the entry did not run it, so the markup is put back here.
        m_model.restoreMarkup(record.markup);
    }
    m_model.setInProgress(record.inProgress);
    m_model.setInProgressPlane(record.inProgressPlane);
    m_model.createdMeasurementIDs = record.createdMeasurementIDs;
    return true;
}

} // namespace quor::workspace
