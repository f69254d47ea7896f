// SPDX-License-Identifier: LicenseRef-Quor
// The traced nerve canal and its 3-D tube mesh.
#pragma once

#include "core/Uuid.h"
#include "core/Vec3.h"
#include "render/Float3.h"

#include <cstdint>
#include <vector>

namespace quor::render {

/// GPU vertex of a canal tube, 48 bytes: position and normal each in 16 bytes, RGBA colour.
struct TubeVertex {
    Float3 position;
    float pad0 = 0.0f;
    Float3 normal;
    float pad1 = 0.0f;
    Float4 color;
};
static_assert(sizeof(TubeVertex) == 48);

/// One frame along a tube: tangent, normal, binormal (unit vectors).
struct TubeFrame {
    Float3 tangent;
    Float3 normal;
    Float3 binormal;
};

/// A traced canal: control points in volume millimetres, the tube radius and safety margin.
struct NerveCanal {
    enum class Side { left, right };

    core::Uuid id;
    Side side = Side::left;
    std::vector<core::Vec3> pointsMM;
    double tubeRadiusMM = 1.2;
    double safetyMarginMM = 0.0;
    bool isFinalized = false;

    /// The centre line: control points closer than 0.1 mm to the last kept one dropped,
    /// two points joined by a straight line, three or more by a uniform Catmull-Rom
    /// spline with `samplesPerSpan` samples per span (mirrored end points).
    std::vector<core::Vec3> smoothedPoints(int samplesPerSpan) const;

    /// The tube around the smoothed centre line: `ringSegments` vertices per ring, open
    /// ends, colour (1, 0.635, 0.302, 1); a second shell of radius + margin with alpha
    /// 0.16 follows when the margin exceeds 0.05 mm. Empty below 2 centre-line points.
    void tubeMesh(int ringSegments, int samplesPerSpan, std::vector<TubeVertex>& vertices,
                  std::vector<std::uint32_t>& indices) const;

    static const char* sideText(Side side) { return side == Side::left ? "left" : "right"; }
};

/// Parallel-transport frames along a polyline of at least 2 points.
std::vector<TubeFrame> tubeFrames(const std::vector<core::Vec3>& points);

} // namespace quor::render
