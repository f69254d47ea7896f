// SPDX-License-Identifier: LicenseRef-Quor
// The scan scene as the scan viewer uses it: its controller, bridge, GL view, camera and
// picking under the viewer's own names.
#pragma once

#include "scanscene/BackgroundJob.h"
#include "scanscene/ScanSceneCamera.h"
#include "scanscene/ScanSceneController.h"
#include "scanscene/ScanSceneView.h"

namespace quor::scanviewer {

using scanscene::Bounds3;
using scanscene::clipPlaneInWorld;
using scanscene::fitStandardView;
using scanscene::inBackground;
using scanscene::modelBounds;
using scanscene::occlusionColor;
using scanscene::orbitCamera;
using scanscene::pendingPointsCut;
using scanscene::projectOntoLine;
using scanscene::projectToView;
using scanscene::qualitySamples;
using scanscene::qualityTitle;
using scanscene::ScanCamera;
using scanscene::ScanClipAxis;
using scanscene::ScanDisplayQuality;
using scanscene::ScanPick;
using scanscene::scanSceneBackdropImage;
using scanscene::ScanSceneController;
using scanscene::ScanSceneGpuView;
using scanscene::ScanSceneView;
using scanscene::ScanTool;
using scanscene::standardViewTitle;
using scanscene::viewRay;

} // namespace quor::scanviewer
