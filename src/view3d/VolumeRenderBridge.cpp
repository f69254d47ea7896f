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
    if (r.volume != p.volume || r.pendingInitialDraw)
        return false;
    return !(r.rotation == p.rotation && r.zoom == p.zoom && r.panX == p.panNDC.x && r.panY == p.panNDC.y &&
             r.clipOriginMM == p.clipOriginMM && r.clipNormalMM == p.clipNormalMM &&
             r.lightAzimuthRad == p.lightAzimuthRad && sameFraming(r.framing, p.framing));
}

namespace {

bool sameScanIDs(const std::vector<render::IOSContourModel>& a, const std::vector<render::IOSContourModel>& b)
{
    return std::ranges::equal(a, b, [](const auto& x, const auto& y) { return x.id == y.id; });
}

} // namespace

bool stateUnchanged(const Volume3DRenderer& r, const VolumeRenderParams& p)
{
    // Identity first: volumes, tables and masks are shared objects.
    if (!r.volume || r.volume != p.volume || r.transferFunction != p.tfLutTex || r.overlayVolume != p.overlayVolume ||
        r.airMask != p.airMask || r.anatomyModel != p.anatomyModel)
        return false;
    return r.rotation == p.rotation && r.zoom == p.zoom && r.clipEnabled == p.clipEnabled &&
           r.clipOriginMM == p.clipOriginMM && r.clipNormalMM == p.clipNormalMM && r.enableShading == p.shading &&
           r.cinematic == p.cinematic && r.xrayMode == p.xrayMode && r.plastic == p.plastic && r.panX == p.panNDC.x &&
           r.panY == p.panNDC.y && r.fxCutaway == p.fxCutaway && r.fxDepthHue == p.fxDepthHue &&
           r.fxAirHighlight == p.fxAirHighlight && r.lightAzimuthRad == p.lightAzimuthRad &&
           r.selectedImplantID == p.selectedImplantID && r.implants == p.implants && r.nerveCanals == p.nerveCanals &&
           r.iosOpacity == p.iosOpacity && r.iosRevision == p.iosRevision && r.overlayParams == p.overlayParams &&
           r.calibrateDensity == p.calibrateDensity && r.airwayColor == p.airwayColor && r.smoothing == p.smoothing &&
           sameFraming(r.framing, p.framing) && r.ghostPlan == p.ghostPlan && r.showImplantAxes == p.showImplantAxes &&
           r.teeth == p.teeth && r.modelOpacity == p.modelOpacity && sameScanIDs(r.iosModels, p.iosModels) &&
           r.lpsToVoxel == lpsToVoxel(p.voxelToLPS);
}

bool lensUnchanged(const Volume3DRenderer& r, const VolumeRenderParams& p)
{
    return r.lens == p.lens;
}

void applyState(Volume3DRenderer& r, const VolumeRenderParams& p)
{
    r.volume = p.volume;
    r.transferFunction = p.tfLutTex;
    r.rotation = p.rotation;
    r.zoom = p.zoom;
    r.clipEnabled = p.clipEnabled;
    r.clipOriginMM = p.clipOriginMM;
    r.clipNormalMM = p.clipNormalMM;
    r.enableShading = p.shading;
    r.cinematic = p.cinematic;
    r.xrayMode = p.xrayMode;
    r.plastic = p.plastic;
    r.panX = p.panNDC.x;
    r.panY = p.panNDC.y;
    r.nerveCanals = p.nerveCanals;
    r.implants = p.implants;
    r.iosModels = p.iosModels;
    r.iosOpacity = p.iosOpacity;
    r.iosRevision = p.iosRevision;
    r.selectedImplantID = p.selectedImplantID;
    r.lpsToVoxel = lpsToVoxel(p.voxelToLPS);
    r.fxCutaway = p.fxCutaway;
    r.fxDepthHue = p.fxDepthHue;
    r.fxAirHighlight = p.fxAirHighlight;
    r.lightAzimuthRad = p.lightAzimuthRad;
    r.overlayVolume = p.overlayVolume;
    r.overlayParams = p.overlayParams;
    r.calibrateDensity = p.calibrateDensity;
    r.airMask = p.airMask;
    r.airwayColor = p.airwayColor;
    r.smoothing = p.smoothing;
    r.framing = p.framing;
    r.lens = p.lens;
    r.ghostPlan = p.ghostPlan;
    r.showImplantAxes = p.showImplantAxes;
    r.teeth = p.teeth;
    r.anatomyModel = p.anatomyModel;
    r.modelOpacity = p.modelOpacity;
}

Update update(Volume3DRenderer& r, const VolumeRenderParams& p)
{
    Update result;
    result.cameraMoved = cameraMoved(r, p);
    const bool unchanged = stateUnchanged(r, p);
    const bool sameLens = lensUnchanged(r, p);
    applyState(r, p);
    if (!unchanged)
        r.lensBaseValid = false;
    if (unchanged && sameLens && !r.pendingInitialDraw)
        return result;
    r.pendingInitialDraw = false;
    result.requestFrame = true;
    return result;
}

} // namespace quor::view3d::VolumeRenderBridge
