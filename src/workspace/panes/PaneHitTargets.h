// SPDX-License-Identifier: LicenseRef-Quor
// The rotate handles, canal points, implant parts and tooth badges a slice pane offers its input view.
#pragma once

#include "workspace/panes/OrthoPaneInputs.h"
#include "workspace/panes/PaneGeometry.h"
#include "workspace/panes/PaneHitRecords.h"
#include "workspace/overlays/ToothBadge.h"

#include <span>
#include <vector>

namespace quor::workspace {

/// Screen-space targets of one pane, rebuilt from its inputs on every evaluation. All
/// positions are pane points of `geometry`. Without a valid millimetre size the canal,
/// implant and badge lists are empty (rotate handles do not need one).
struct PaneHitTargets {
    std::vector<HandleHit> handles;
    std::vector<NerveHandleHit> nerveHandles;
    std::vector<ImplantHitInfo> implantHits;
    std::vector<ToothBadge> toothBadges;

    static PaneHitTargets compute(const OrthoPaneInputs& pane, const PaneGeometry& geometry);

    /// Two handles per cross line, `reach` = max(0.42 min(w, h), 20) points either side of
    /// the crosshair; empty without the crosshair.
    static std::vector<HandleHit> rotateHandles(const OrthoPaneInputs& pane, const PaneGeometry& geometry);
    /// Handles whose circle (with a 4-point gap) meets a covered box (the toolbar's pieces
    /// over the top of the panes in a small window, the direction letters) are pulled in along their line
    /// towards the crosshair, 2 points at a time, until they are clear, never closer than
    /// 20 points; one that cannot be cleared stays at its reach. Drawn and grabbed there.
    static void keepHandlesClear(std::vector<HandleHit>& handles, const OrthoPaneInputs& pane,
                                 const PaneGeometry& geometry, std::span<const QRectF> covered);
    /// Points of unfinished canals within 1.5 mm of the plane.
    static std::vector<NerveHandleHit> canalHandles(const OrthoPaneInputs& pane, const PaneGeometry& geometry);
    /// Implant bodies (analytic axis crossing) and ends of the selected one; miniscrew
    /// sections (openings subtracted) and the selected screw's tip.
    static std::vector<ImplantHitInfo> implantTargets(const OrthoPaneInputs& pane, const PaneGeometry& geometry);
    /// FDI badges from tooth sections near the plane, else from centroids within 4 mm.
    static std::vector<ToothBadge> badges(const OrthoPaneInputs& pane, const PaneGeometry& geometry);
};

} // namespace quor::workspace
