// SPDX-License-Identifier: LicenseRef-Quor
// One study of the comparison as three slice panes: one enlarged, two small.
#pragma once

#include "comparisonview/ComparisonMPRState.h"
#include "render/MprRequest.h"
#include "view3d/Volume3DModel.h"
#include "workspace/panes/OrthoPaneInputs.h"

#include <QRegion>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPainter;

namespace quor::view3d {
class Volume3DView;
}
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

/// What the 3-D pane's density probe gives outside a study: below any tissue, so a pick ray
/// passes through as through air.
inline constexpr double kNoDensityHU = -1.0e6;

/// The numbered pair markers of the 3-D pane: per pair its first-study point and its second-study
/// point carried back into the first study, then the waiting point; the markers of a study the
/// panes do not show are left out; none while neither placing nor any pair.
std::vector<view3d::Volume3DRegistrationMarker> comparisonPairMarkers(const SuperimpositionState& state,
                                                                      const volume::Volume& base,
                                                                      const volume::Volume& overlay);

/// HU under `pointMM` (first-study millimetres) for the 3-D pane's pair picks: the first study's
/// value, or the second study's at the carried point while a first point waits (the study the
/// panes then show); `kNoDensityHU` outside the sampled study.
double comparisonDensityProbe(const SuperimpositionState& state, const volume::Volume& base,
                              const volume::Volume& overlay, const core::Vec3& pointMM);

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
    /// The screen's toolbar with the gap above it, in the coordinates of "quor.mpr.root": the
    /// panes take no input there.
    std::function<QRectF()> toolbarFrame;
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
    /// The same for a grid of `options` over `state`; without `grid` a click of a measuring
    /// tool does nothing.
    static workspace::OrthoPaneInputs paneInputsOf(ComparisonWorkspace& workspace, ComparisonMPRState& state,
                                                   const ComparisonGridOptions& options, DentalPlane plane,
                                                   QSizeF size, ComparisonMPRGrid* grid);
    /// Whether the grid shows the two studies in 3-D in place of its slices: a superimposed
    /// grid, not drawn for export, with the 3-D display chosen and both studies on the GPU.
    bool shows3D() const;
    /// The 3-D pane's inputs (also without the pane, for a check without a GPU).
    view3d::Volume3DInputs volumePaneInputs() const;
    view3d::Volume3DView* volumePane() const { return m_volumePane; }
    /// Keeps the 3-D pane's controls this far above the bottom edge (points).
    void setBottom3DInset(double inset);
    /// A click on a study point while pairs are placed: the first point waits, the second
    /// completes the pair as one undo step and tells the overlay's owner.
    void placePairPoint(const core::Vec3& pointMM);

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
    view3d::Volume3DView* m_volumePane = nullptr;
    double m_bottom3DInset = 0.0;
    QLabel* m_badge = nullptr;
    QWidget* m_status = nullptr;
    std::optional<std::string> m_statusKey;
    bool m_refreshPending = false;
};

/// The panes' frames in a grid of `grid` points, in the order axial, sagittal, coronal: the
/// enlarged pane across the bottom two thirds, the two small ones side by side above it.
std::array<QRect, 3> comparisonPaneFrames(QSize grid, DentalPlane large);
/// Where the title badge goes in such a grid: 10 points into the enlarged pane.
QPoint comparisonBadgePosition(QSize grid, DentalPlane large);

/// A side's grid for export drawn straight into a picture, pixel for pixel as a grid made
/// with `forExport` draws itself off screen, but without its widgets. The still slices can
/// be started on the GPU thread ahead (`prefetchPane`) and are taken pane by pane as they
/// are painted, so that the slices still to come are drawn while the panes before them are
/// painted. Main thread only.
class ComparisonGridPicture {
public:
    /// The grid at `frame` in picture points; `options.forExport` is expected.
    ComparisonGridPicture(ComparisonWorkspace& workspace, ComparisonMPRState& state, ComparisonGridOptions options,
                          QRect frame);
    ~ComparisonGridPicture();

    static constexpr std::size_t paneCount = 3;
    /// Starts pane `index`'s still slice (axial, sagittal, coronal) on the GPU thread.
    void prefetchPane(std::size_t index) const;
    /// Paints pane `index` (its slice, what lies over it, the pair markers) at its place.
    void paintPane(QPainter& painter, std::size_t index) const;
    /// Where `paintPane` paints every pixel, in picture points (nothing while the side has
    /// no study).
    QRegion paneArea() const;
    /// A title badge as the grid shows one, polished, for `paintBadge`: one serves all grids
    /// of a picture (making and styling a label costs more than drawing it).
    static std::unique_ptr<QLabel> makeBadge();
    /// Paints the title badge over the enlarged pane with `badge`; after the panes.
    void paintBadge(QPainter& painter, QLabel& badge) const;

private:
    ComparisonMPRState& m_state;
    ComparisonGridOptions m_options;
    QRect m_frame;
    bool m_ready = false;
    std::array<QRect, 3> m_frames{};
    std::array<workspace::OrthoPaneInputs, 3> m_inputs{};
};

} // namespace quor::comparisonview
