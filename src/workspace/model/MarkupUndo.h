// SPDX-License-Identifier: LicenseRef-Quor
// Undo of markup changes as whole snapshots, and the take-back of a pane click.
#pragma once

#include "workspace/model/DentalViewModel.h"

#include <QString>

#include <functional>

namespace quor::workspace {

/// Registers markup changes of a `DentalViewModel` on its undo stack. A step holds the
/// markup of before the change; undoing or redoing it swaps that copy with the present
/// markup, restores and saves it, so one step alternates between the undo and the redo
/// side. Each change gets a fresh `MarkupUndoStep` token (kept in `lastUndoStep` also
/// without an undo stack), by which a double click removes the step of the click before
/// it. Steps hold the model weakly and are inert once it is gone or bound to another
/// series. Cheap to make; holds only the model. Main thread only.
class MarkupUndo {
public:
    explicit MarkupUndo(DentalViewModel& model) : m_model(model) {}

    /// Snapshot, `edit`, then one step named `name`.
    void performUndoableMarkupChange(const QString& name, const std::function<void()>& edit);
    /// At a drag's start: keeps the markup as it is unless a drag snapshot is already held.
    void beginDragUndo();
    /// At a drag's end: one step with the markup of the drag's start; false when no drag
    /// snapshot was held. The snapshot is cleared either way.
    bool registerDragUndo(const QString& name);
    /// Forgets a drag snapshot left from an earlier gesture (every new press starts clean).
    void clearDragUndo() { m_model.dragUndoSnapshot.reset(); }
    /// Removes all markup as one step "Удалить всю разметку MPR"; nothing when there is none.
    void deleteAllMarkup();

    /// Runs `action` (a pane click handled at `time`, seconds of uptime) and remembers what
    /// is needed to take it back.
    void recordClick(const std::function<void()>& action, double time);
    /// Takes back the recorded click when it lies at most `interval` seconds before `now`:
    /// its undo step is removed and its markup restored, the measurement in progress and
    /// the created-id list put back. The record is consumed either way; true when taken back.
    bool undoLastClick(double now, double interval);

    /// Registers a step for a change already made, whose markup before was `before`.
    void registerStep(const DentalMarkupSnapshot& before, const QString& name);

private:
    DentalViewModel& m_model;
};

} // namespace quor::workspace
