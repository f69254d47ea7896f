// SPDX-License-Identifier: LicenseRef-Quor
// The 2 x 2 grid of the three slice panes and the fourth pane, with the enlarged focused pane.
#pragma once

#include "workspace/model/DentalTypes.h"
#include "workspace/panes/OrthoPaneInputs.h"
#include "workspace/panes/PaneGridLayout.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace quor::workspace {

class OrthoPane;
class PanePaintLayer;

/// Lays out axial, sagittal, coronal and the fourth pane (with its switch over its
/// bottom-left corner) in a 2 x 2 grid on black with hairline dividers, and shows the
/// focused plane enlarged. On the low memory tier the enlarged pane replaces the grid
/// (only panes on screen exist; the fourth pane is kept, hidden); on the other tiers the
/// grid stays alive under the focus-host pane, hidden, so it takes no input and does no
/// GL work. The first time the grid is shown its cells fade in one after the other (and
/// grow and slide into place unless motion is reduced). Main thread only.
class PaneGrid final : public QWidget {
    Q_OBJECT
public:
    /// What the grid reads from the workspace.
    struct Source {
        /// The pane of a plane: (plane, is the focus host, renders live).
        std::function<OrthoPaneInputs(DentalPlane, bool, bool)> paneInputs;
        std::function<std::optional<DentalPlane>()> focusedPlane;
        std::function<DentalPlane()> focusHostPlane;
        std::function<bool()> panesRevealed;
        std::function<void()> markPanesRevealed;
    };

    /// `fourthPane` and `fourthSwitch` become the grid's children.
    PaneGrid(Source source, bool memoryAboveLow, QWidget* fourthPane, QWidget* fourthSwitch,
             QWidget* parent = nullptr);
    ~PaneGrid() override;

    /// Re-reads the workspace: focus, then every shown pane's inputs.
    void refresh();

    /// The grid pane of a plane, or none when it does not exist (low tier, focused).
    OrthoPane* gridPane(DentalPlane plane) const;
    /// The enlarged pane, or none.
    OrthoPane* enlargedPane() const;
    bool gridVisible() const;
    QWidget* fourthPane() const { return m_fourth; }
    /// What the grid reads from the workspace (the export sheet builds its panes from it).
    const Source& source() const { return m_source; }
    /// Whether the process's memory tier is above low.
    static bool memoryTierAboveLow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layoutCells();
    /// The focus-host pane's inputs, live or not.
    OrthoPaneInputs enlargedInputs(bool live) const;
    /// Hands the grid panes their inputs (live unless a plane is `focused`).
    void refreshGridPanes(bool focused);
    void ensureGridPanes();
    void dropGridPanes();
    void startReveal();
    QWidget* cell(int index) const;

    Source m_source;
    bool m_memoryAboveLow;
    QWidget* m_gridLayer;
    std::array<OrthoPane*, 3> m_panes{};
    QWidget* m_fourth;
    QWidget* m_switch;
    OrthoPane* m_enlarged = nullptr;
    std::array<PanePaintLayer*, 4> m_veils{};
    std::array<double, 4> m_revealProgress{1, 1, 1, 1};
    std::array<PaneReveal, 4> m_reveals{};
    std::array<QPointer<QVariantAnimation>, 4> m_animations{};
};

} // namespace quor::workspace
