// SPDX-License-Identifier: LicenseRef-Quor
// The meeting point of the workspace and its toolbar: the state it shows and the actions it starts.
#pragma once

#include "workspace/bars/ToolbarAction.h"
#include "workspace/bars/ToolbarState.h"

#include <QtCore/QObject>

#include <functional>

class QWidget;

namespace quor::workspace {

/// Holds the workspace's current `ToolbarState` and hands the toolbar's requests to the
/// workspace's handler. The workspace calls `setState` whenever a value the toolbar
/// shows changes (`changed` fires only on a real change); the toolbar never writes the
/// state itself, it only calls `perform`. Pieces that belong to other features (the
/// tooth-notes row, the note chip and editor, the miniscrew panel) come from factories
/// the workspace sets; without one the piece is left out. Main thread.
class ToolbarHost : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const ToolbarAction&)>;
    using Factory = std::function<QWidget*(QWidget* parent)>;

    explicit ToolbarHost(QObject* parent = nullptr);

    const ToolbarState& state() const { return m_state; }
    void setState(ToolbarState state);
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    /// Hands one request to the workspace; nothing without a handler.
    void perform(const ToolbarAction& action) const;
    void perform(ToolbarCommand command, ToolbarAction::Argument argument = {}) const;

    Factory toothNotesBar;
    Factory noteChip;
    Factory noteEditor;
    Factory miniscrewPanel;

signals:
    void changed();

private:
    ToolbarState m_state;
    Handler m_handler;
};

} // namespace quor::workspace
