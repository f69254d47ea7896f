// SPDX-License-Identifier: LicenseRef-Quor
// One study of the comparison as three slice panes: one enlarged, two small.
#pragma once

#include "comparisonview/ComparisonMPRState.h"
#include "render/MprRequest.h"
#include "workspace/OrthoPaneInputs.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace quor::workspace {
class OrthoPane;
}

namespace quor::comparisonview {

class ComparisonWorkspace;
class SuperimpositionState;
class SuperimpositionPointOverlay;

/// The second study laid over a grid: its side (volume and texture), the superimposition and
/// what runs after a pair of points was completed by a click in the grid.
struct ComparisonOverlayInput {
    const ComparisonMPRState* side = nullptr;
    SuperimpositionState* superimposition = nullptr;
    std::function<void()> onPairsChanged;
    std::optional<render::DensityMap> densityMap;
};

/// What a grid shows besides its side's state.
struct ComparisonGridOptions {
    std::function<std::string()> title;
    /// Whether window drags in the panes reach the shared window.
    std::function<bool()> windowLevelEnabled;
    std::int32_t filterMode = 0;
    float filterStrength = 0.5F;
    /// Brightness mapping of this side's own volume.
    std::function<std::optional<render::DensityMap>()> densityMap;
    std::optional<ComparisonOverlayInput> overlay;
    /// Reloads the side (the retry of its failure card).
    std::function<void()> onRetry;
    bool forExport = false;
};

/// The slice panes of one comparison side. It keeps no model: every pane gesture becomes a
/// call on the side's `ComparisonMPRState` (or the superimposition while pairs of points are
/// placed) and every change of the side, the shared window or the tool rebuilds the panes'
/// inputs after the current event. Main thread only.
class ComparisonMPRGrid : public QWidget {
    Q_OBJECT
public:
    ComparisonMPRGrid(ComparisonWorkspace& workspace, ComparisonMPRState& state, ComparisonGridOptions options,
                      QWidget* parent = nullptr);

    /// Rebuilds the panes from the state now.
    void refresh();
    workspace::OrthoPane* pane(DentalPlane plane) const;
    /// The inputs of the pane of `plane` at `size` points.
    workspace::OrthoPaneInputs paneInputs(DentalPlane plane, QSizeF size) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void scheduleRefresh();

private:
    void layoutPanes();
    void tap(DentalPlane plane, QPointF point, QSizeF size);

    ComparisonWorkspace& m_workspace;
    ComparisonMPRState& m_state;
    ComparisonGridOptions m_options;
    std::array<workspace::OrthoPane*, 3> m_panes{};
    std::array<SuperimpositionPointOverlay*, 3> m_markers{};
    QLabel* m_badge = nullptr;
    QWidget* m_status = nullptr;
    std::optional<std::string> m_statusKey;
    bool m_refreshPending = false;
};

/// The slice label of a pane: signed millimetres of the slice from the volume centre, "%.1f мм".
std::string comparisonSliceLabel(double millimetres);

} // namespace quor::comparisonview
