// SPDX-License-Identifier: LicenseRef-Quor
// The markers of the scan scene as drawable nodes: measurement lines and values, numbered
// registration points and the orthodontic markup, each with its category (what a hit test
// may find) and its group's name.
#pragma once

#include "ortho/OrthodonticAnnotationTarget.h"
#include "render/ScanSceneRenderer.h"
#include "scans/LoadedScanModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quor::scans {
struct OrthodonticModelAnalysis;
}

namespace quor::scanscene {

using scans::Float3;

/// Category bits of scene nodes; hit tests select nodes by them.
namespace ScanCategory {
constexpr std::uint32_t model = 1;
constexpr std::uint32_t measurement = 2;
constexpr std::uint32_t registration = 4;
constexpr std::uint32_t occlusion = 8;
constexpr std::uint32_t orthodontic = 16;
} // namespace ScanCategory

struct ScanSceneNode {
    render::ScanSceneOverlay overlay;
    std::uint32_t categoryMask = ScanCategory::model;
    std::string group; ///< "measurement:<id>", "orthodontic:<fdi>", "orthodontic:space:upper", ...
};

/// The scene's colours (the system colours in their dark appearance).
namespace ScanColor {
constexpr core::Float4 yellow{1.0f, 0.839f, 0.039f, 1.0f};
constexpr core::Float4 pink{1.0f, 0.216f, 0.373f, 1.0f};
constexpr core::Float4 cyan{0.392f, 0.824f, 1.0f, 1.0f};
constexpr core::Float4 teal{0.251f, 0.784f, 0.878f, 1.0f};
constexpr core::Float4 blue{0.039f, 0.518f, 1.0f, 1.0f};
constexpr core::Float4 green{0.188f, 0.820f, 0.345f, 1.0f};
constexpr core::Float4 orange{1.0f, 0.624f, 0.039f, 1.0f};
constexpr core::Float4 purple{0.749f, 0.353f, 0.949f, 1.0f};
} // namespace ScanColor

/// A line from a to b of the given radius: yellow, over the models, a measurement's.
ScanSceneNode makeSegmentNode(Float3 a, Float3 b, float radius);
/// A sphere over the models in the orthodontic markup's category.
ScanSceneNode makeMarkerSphere(core::Float4 color, Float3 centre, float radius);
/// Text facing the viewer at `position`, font size 1.8 mm, in the orthodontic category.
ScanSceneNode makeLabelNode(const std::string& text, core::Float4 color, Float3 position);

/// The foot of the perpendicular from p on the line through a and b; nothing when the two
/// points (nearly) coincide.
std::optional<Float3> projectOntoLine(Float3 p, Float3 a, Float3 b);

/// Points, lines and the value of every measurement that still evaluates, in order.
std::vector<ScanSceneNode> measurementNodes(const std::vector<scans::ScanMeasurement>& measurements,
                                            const std::vector<scans::LoadedScanModel>& models);

/// Registration point `number` (from 1) on the jaw (source, pink) or on the CT surface
/// (target, cyan): a sphere and its number, hidden behind the models like a model.
std::vector<ScanSceneNode> registrationMarker(int number, bool target, Float3 point);

/// The orthodontic markup: each measured tooth's points, width line and value, then per jaw
/// (upper, lower) the space path and the arch landmarks with their widths and depth.
std::vector<ScanSceneNode> orthodonticNodes(const scans::OrthodonticModelAnalysis& analysis,
                                            const std::optional<ortho::OrthodonticAnnotationTarget>& activeTarget,
                                            const std::vector<scans::LoadedScanModel>& models);

} // namespace quor::scanscene
