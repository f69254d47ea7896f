// SPDX-License-Identifier: LicenseRef-Quor
// The undo history of the tracing edits of one ceph screen.
#pragma once

#include "ceph/OrtoCephLandmarkSnapshot.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QUndoStack>

#include <functional>
#include <optional>
#include <string>


namespace quor::cephview {

/// Records each tracing edit as one named step on the undo stack of the viewer mode
/// that hosts the ceph screen. The stack must belong to this history alone (one stack
/// per kept-alive mode host, pushed to only by its ceph screen): dropping the steps of
/// another image is `clear()` of that stack, since a stack cannot drop steps from its
/// middle.
///
/// An edit: `begin` with the state before it (a drag at its first movement, one-shot
/// edits just before they change anything), the screen changes its state and saves the
/// markup, then `commit` with the state after it, a Russian action name and the markup
/// key open now. A step is pushed only when the two differ in points, proposals,
/// lengths or teeth and a stack is set. Undo applies "before", redo "after", without
/// end; a step applies only while the markup key it was committed under is the one the
/// screen has open (`setApply`), otherwise it is consumed without effect. Main thread.
class OrtoCephUndoHistory : public QObject {
    Q_OBJECT
public:
    using Snapshot = ceph::OrtoCephLandmarkSnapshot;
    /// Restores a snapshot on the screen (and saves its markup).
    using Apply = std::function<void(const Snapshot&)>;
    /// The markup key of the image the screen has open now.
    using CurrentKey = std::function<std::string()>;

    explicit OrtoCephUndoHistory(QObject* parent = nullptr);
    ~OrtoCephUndoHistory() override;

    /// The mode's undo stack; none makes edits without steps.
    void setUndoStack(QUndoStack* stack);
    QUndoStack* undoStack() const { return m_stack; }
    void setApply(CurrentKey currentKey, Apply apply);

    /// Stores the edit start, replacing an earlier one.
    void begin(const Snapshot& current) { m_editStart = current; }
    const std::optional<Snapshot>& editStart() const { return m_editStart; }
    /// Ends the edit: nothing without an edit start; otherwise clears it and pushes the
    /// step when the state changed. True when a step was pushed.
    bool commit(const Snapshot& current, const QString& actionName, const std::string& markupKey);

    /// Drops every tracing step and the edit start (another image opened, tracing reset).
    /// While a step is being applied, the stack is cleared once it has finished.
    void removeAllSteps();

    /// Called by the steps: applies `snapshot` when `markupKey` is still open.
    void applyStep(const Snapshot& snapshot, const std::string& markupKey);
    bool isApplying() const { return m_applying; }
    /// Whether `command` is a step of this history.
    bool owns(const QUndoCommand* command) const;

private:
    QPointer<QUndoStack> m_stack;
    CurrentKey m_currentKey;
    Apply m_apply;
    std::optional<Snapshot> m_editStart;
    bool m_applying = false;
    bool m_clearPending = false;
};

} // namespace quor::cephview
