// SPDX-License-Identifier: LicenseRef-Quor
// The option row under the toolbar's main bar: tool bars, remarks, axes, airway.
#pragma once

#include "workspace/bars/MPRToolbarRules.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QHBoxLayout;

namespace quor::ui {
class QuorIconButton;
}

namespace quor::workspace {

class ImplantBar;
class NerveCanalBar;
class ToolbarHost;

/// The content of the second row for the current state, left to right: the planning
/// switch, the miniscrew panel (and nothing after it), or the nerve canal or implant
/// bar, the canal-distance and surroundings remarks, the tooth-axes group, the note
/// chip and the airway panel. The tool bars are kept while their tool stays, so a
/// slider drag or an open menu survives state changes; the readings after them are
/// rebuilt when their texts change.
class ToolbarSecondRow : public QWidget {
    Q_OBJECT
public:
    explicit ToolbarSecondRow(ToolbarHost& host, QWidget* parent = nullptr);
    void refresh(const ToolbarState& state);

    ui::QuorIconButton* planningSwitch() const { return m_switch; }
    NerveCanalBar* nerveCanalBar() const { return m_nerveBar; }
    ImplantBar* implantBar() const { return m_implantBar; }
    /// The remarks, axes, note chip and airway pieces.
    QWidget* tail() const { return m_tail; }

private:
    void rebuildTail(const ToolbarState& state, const ToolbarSecondRowContent& content);
    /// Creates, refreshes or drops one tool bar.
    template <typename Bar>
    void syncBar(Bar*& bar, bool wanted, const ToolbarState& state);
    QString tailKey(const ToolbarState& state, const ToolbarSecondRowContent& content) const;

    ToolbarHost& m_host;
    QHBoxLayout* m_row;
    ui::QuorIconButton* m_switch;
    QPointer<QWidget> m_miniscrewPanel;
    NerveCanalBar* m_nerveBar = nullptr;
    ImplantBar* m_implantBar = nullptr;
    QWidget* m_tail = nullptr;
    QString m_tailKey;
};

} // namespace quor::workspace
