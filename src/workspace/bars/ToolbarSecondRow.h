// SPDX-License-Identifier: LicenseRef-Quor
// The option row under the toolbar's main bar: tool bars, remarks, axes, airway.
#pragma once

#include "workspace/bars/MPRToolbarRules.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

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
///
/// The pieces stand on one line while they fit the width the row is given; when they do
/// not, the remarks and the other pieces after the tool bar go onto a second line, centred
/// under it, so a narrow window never squeezes the bar's captions and readouts into each
/// other. Without a given width the row stays on one line.
class ToolbarSecondRow : public QWidget {
    Q_OBJECT
public:
    explicit ToolbarSecondRow(ToolbarHost& host, QWidget* parent = nullptr);
    void refresh(const ToolbarState& state);
    /// The width the row may take (none: no limit). It comes from the window, never from
    /// the toolbar's own size, which follows the row.
    void setAvailableWidth(std::optional<int> width);
    /// The pieces after the tool bar stand on a line of their own.
    bool isWrapped() const { return m_wrapped; }

    ui::QuorIconButton* planningSwitch() const { return m_switch; }
    NerveCanalBar* nerveCanalBar() const { return m_nerveBar; }
    ImplantBar* implantBar() const { return m_implantBar; }
    /// The remarks, axes, note chip and airway pieces.
    QWidget* tail() const { return m_tail; }

protected:
    bool event(QEvent* event) override;

private:
    /// Puts the pieces after the tool bar on the first line or on a second one, as the
    /// pieces' preferred widths and the available width ask.
    void updateWrap();
    void placeTail();
    void rebuildTail(const ToolbarState& state, const ToolbarSecondRowContent& content);
    /// Creates, refreshes or drops one tool bar.
    template <typename Bar>
    void syncBar(Bar*& bar, bool wanted, const ToolbarState& state);
    QString tailKey(const ToolbarState& state, const ToolbarSecondRowContent& content) const;

    ToolbarHost& m_host;
    QVBoxLayout* m_lines;
    QHBoxLayout* m_row; ///< the first line
    std::optional<int> m_availableWidth;
    bool m_wrapped = false;
    ui::QuorIconButton* m_switch;
    QPointer<QWidget> m_miniscrewPanel;
    NerveCanalBar* m_nerveBar = nullptr;
    ImplantBar* m_implantBar = nullptr;
    QWidget* m_tail = nullptr;
    QString m_tailKey;
};

} // namespace quor::workspace
