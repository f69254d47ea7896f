// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/VolumeRenderBridge.h"

#include "render/Volume3DRenderer.h"
#include "view3d/VolumeContent.h"
#include "view3d/VolumeOrientation.h"

#include <algorithm>
#include <tuple>

namespace quor::view3d::VolumeRenderBridge {

using render::Volume3DRenderer;

// Compares the state a pane wants with what its renderer holds, copies it over and decides whether
// a new frame is owed. The renderer's own parameters serve as the record of the last applied
// state, so comparisons have to run before the copy. The lens is judged apart from the rest, which
// lets a lens change ask for a frame while the cached base picture stays valid.
Float3x3 lpsToVoxel(const Float3x3& voxelToLPS)
{
    return VolumeOrientation::inverse(voxelToLPS).value_or(Float3x3::identity());
}

double frameBudgetMS(render::VolumeXRayMode mode)
{
    return mode == render::VolumeXRayMode::projection ? 28.0 : 16.0;
}

bool cameraMoved(const Volume3DRenderer& r, const VolumeRenderParams& p)
{
    const render::Volume3DParams& q = r.params();
    const render::Volume3DParams& s = p.scene;
    // A different volume or an owed first frame is a fresh picture, not a movement, even if the
    // camera values differ too.
    if (q.volume != s.volume || r.pendingInitialDraw())
        return false;
    return !(q.rotation == s.rotation && q.zoom == s.zoom && q.panX == s.panX && q.panY == s.panY &&
             q.clipOriginMM == s.clipOriginMM && q.clipNormalMM == s.clipNormalMM &&
             q.lightAzimuthRad == s.lightAzimuthRad && sameFraming(q.framing, s.framing));
}

namespace {

bool sameScanIDs(const render::IOSContourModels& a, const render::IOSContourModels& b)
{
    // Compares ids in order, so adding, removing or reordering scans counts as a change. Other
    // changes to a scan have to show in iosRevision, which is among the compared fields.
    return std::ranges::equal(render::modelsOf(a), render::modelsOf(b),
                              [](const auto& x, const auto& y) { return x.id == y.id; });
}

/// The fields the pane sets that compare with ==: the shared objects first (by
/// identity, cheap), then the values. Framing, scans and the lens are compared apart.
auto paneFields(const render::Volume3DParams& s)
{
    // The tie holds references, so nothing is copied, but it must not outlive the parameters. A
    // field missing from this list can change without a frame being requested for it.
    return std::tie(s.volume, s.transferFunction, s.overlayVolume, s.airMask, s.anatomyModel, s.rotation, s.zoom,
                    s.panX, s.panY, s.clipEnabled, s.clipOriginMM, s.clipNormalMM, s.enableShading, s.cinematic,
                    s.xrayMode, s.plastic, s.fxCutaway, s.fxDepthHue, s.fxAirHighlight, s.lightAzimuthRad,
                    s.selectedImplantID, s.implants, s.nerveCanals, s.iosOpacity, s.iosRevision, s.overlayParams,
                    s.calibrateDensity, s.airwayColor, s.smoothing, s.ghostPlan, s.showImplantAxes, s.teeth,
                    s.modelOpacity, s.lpsToVoxel);
}

} // namespace

bool stateUnchanged(const Volume3DRenderer& r, const VolumeRenderParams& p)
{
    const render::Volume3DParams& q = r.params();
    // A renderer without a volume has nothing to match, so its state counts as changed.
    if (!q.volume)
        return false;
    return paneFields(q) == paneFields(p.scene) && sameFraming(q.framing, p.scene.framing) &&
           sameScanIDs(q.iosModels, p.scene.iosModels);
}

bool lensUnchanged(const Volume3DRenderer& r, const VolumeRenderParams& p)
{
    return r.params().lens == p.scene.lens;
}

void applyState(Volume3DRenderer& r, const VolumeRenderParams& p)
{
    render::Volume3DParams& q = r.params();
    render::Volume3DParams next = p.scene;
    // The renderer's tuning is saved into the copy before the whole set is replaced; without these
    // lines the pane's values would overwrite it.
    next.stepMM = q.stepMM;
    next.opacityScale = q.opacityScale;
    next.enableJitter = q.enableJitter;
    next.ambient = q.ambient;
    q = std::move(next);
}

Update update(Volume3DRenderer& r, const VolumeRenderParams& p)
{
    Update result;
    // These three results must be taken first: after applyState both sides are equal and no change
    // could be seen.
    result.cameraMoved = cameraMoved(r, p);
    const bool unchanged = stateUnchanged(r, p);
    const bool sameLens = lensUnchanged(r, p);
    applyState(r, p);
    // The cached base depends on everything but the lens, so a pure lens change leaves it alone.
    if (!unchanged)
        r.setLensBaseValid(false);
    // An owed first frame is requested even when nothing differs.
    if (unchanged && sameLens && !r.pendingInitialDraw())
        return result;
    r.setPendingInitialDraw(false);
    result.requestFrame = true;
    return result;
}

} // namespace quor::view3d::VolumeRenderBridge
