// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/VolumeRenderBridge.h"

#include "render/Volume3DRenderer.h"
#include "view3d/VolumeContent.h"
#include "view3d/VolumeOrientation.h"

#include <algorithm>

namespace quor::view3d::VolumeRenderBridge {

using render::Volume3DRenderer;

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
    if (q.volume != p.volume || r.pendingInitialDraw())
        return false;
    return !(q.rotation == p.rotation && q.zoom == p.zoom && q.panX == p.panNDC.x && q.panY == p.panNDC.y &&
             q.clipOriginMM == p.clipOriginMM && q.clipNormalMM == p.clipNormalMM &&
             q.lightAzimuthRad == p.lightAzimuthRad && sameFraming(q.framing, p.framing));
}

namespace {

bool sameScanIDs(const std::vector<render::IOSContourModel>& a, const std::vector<render::IOSContourModel>& b)
{
    return std::ranges::equal(a, b, [](const auto& x, const auto& y) { return x.id == y.id; });
}

} // namespace

bool stateUnchanged(const Volume3DRenderer& r, const VolumeRenderParams& p)
{
    const render::Volume3DParams& q = r.params();
    // Identity first: volumes, tables and masks are shared objects.
    if (!q.volume || q.volume != p.volume || q.transferFunction != p.tfLutTex || q.overlayVolume != p.overlayVolume ||
        q.airMask != p.airMask || q.anatomyModel != p.anatomyModel)
        return false;
    return q.rotation == p.rotation && q.zoom == p.zoom && q.clipEnabled == p.clipEnabled &&
           q.clipOriginMM == p.clipOriginMM && q.clipNormalMM == p.clipNormalMM && q.enableShading == p.shading &&
           q.cinematic == p.cinematic && q.xrayMode == p.xrayMode && q.plastic == p.plastic && q.panX == p.panNDC.x &&
           q.panY == p.panNDC.y && q.fxCutaway == p.fxCutaway && q.fxDepthHue == p.fxDepthHue &&
           q.fxAirHighlight == p.fxAirHighlight && q.lightAzimuthRad == p.lightAzimuthRad &&
           q.selectedImplantID == p.selectedImplantID && q.implants == p.implants && q.nerveCanals == p.nerveCanals &&
           q.iosOpacity == p.iosOpacity && q.iosRevision == p.iosRevision && q.overlayParams == p.overlayParams &&
           q.calibrateDensity == p.calibrateDensity && q.airwayColor == p.airwayColor && q.smoothing == p.smoothing &&
           sameFraming(q.framing, p.framing) && q.ghostPlan == p.ghostPlan && q.showImplantAxes == p.showImplantAxes &&
           q.teeth == p.teeth && q.modelOpacity == p.modelOpacity && sameScanIDs(q.iosModels, p.iosModels) &&
           q.lpsToVoxel == lpsToVoxel(p.voxelToLPS);
}

bool lensUnchanged(const Volume3DRenderer& r, const VolumeRenderParams& p)
{
    return r.params().lens == p.lens;
}

void applyState(Volume3DRenderer& r, const VolumeRenderParams& p)
{
    render::Volume3DParams& q = r.params();
    q.volume = p.volume;
    q.transferFunction = p.tfLutTex;
    q.rotation = p.rotation;
    q.zoom = p.zoom;
    q.clipEnabled = p.clipEnabled;
    q.clipOriginMM = p.clipOriginMM;
    q.clipNormalMM = p.clipNormalMM;
    q.enableShading = p.shading;
    q.cinematic = p.cinematic;
    q.xrayMode = p.xrayMode;
    q.plastic = p.plastic;
    q.panX = p.panNDC.x;
    q.panY = p.panNDC.y;
    q.nerveCanals = p.nerveCanals;
    q.implants = p.implants;
    q.iosModels = p.iosModels;
    q.iosOpacity = p.iosOpacity;
    q.iosRevision = p.iosRevision;
    q.selectedImplantID = p.selectedImplantID;
    q.lpsToVoxel = lpsToVoxel(p.voxelToLPS);
    q.fxCutaway = p.fxCutaway;
    q.fxDepthHue = p.fxDepthHue;
    q.fxAirHighlight = p.fxAirHighlight;
    q.lightAzimuthRad = p.lightAzimuthRad;
    q.overlayVolume = p.overlayVolume;
    q.overlayParams = p.overlayParams;
    q.calibrateDensity = p.calibrateDensity;
    q.airMask = p.airMask;
    q.airwayColor = p.airwayColor;
    q.smoothing = p.smoothing;
    q.framing = p.framing;
    q.lens = p.lens;
    q.ghostPlan = p.ghostPlan;
    q.showImplantAxes = p.showImplantAxes;
    q.teeth = p.teeth;
    q.anatomyModel = p.anatomyModel;
    q.modelOpacity = p.modelOpacity;
}

Update update(Volume3DRenderer& r, const VolumeRenderParams& p)
{
    Update result;
    result.cameraMoved = cameraMoved(r, p);
    const bool unchanged = stateUnchanged(r, p);
    const bool sameLens = lensUnchanged(r, p);
    applyState(r, p);
    if (!unchanged)
        r.setLensBaseValid(false);
    if (unchanged && sameLens && !r.pendingInitialDraw())
        return result;
    r.setPendingInitialDraw(false);
    result.requestFrame = true;
    return result;
}

} // namespace quor::view3d::VolumeRenderBridge
