// SPDX-License-Identifier: LicenseRef-Quor
// The boxes of bone and soft tissue in a volume, and the camera framing of a box.
#pragma once

#include "render/VolumeCamera.h"
#include "view3d/CameraRotation.h"

#include <optional>
#include <span>
#include <utility>

namespace quor::volume {
struct Volume;
}

namespace quor::view3d {

using render::VolumeFraming;

/// An axis-aligned box in volume millimetres.
struct VolumeContentBox {
    Float3 min;
    Float3 max;
    bool operator==(const VolumeContentBox&) const = default;
};

/// Where the visible content of a volume lies: the bone (above 400 HU) and the tissue
/// (above the air/soft-tissue midpoint) boxes, each with a 3 mm margin. Plain value.
struct VolumeContent {
    std::optional<VolumeContentBox> bone;
    std::optional<VolumeContentBox> tissue;
    bool operator==(const VolumeContent&) const = default;

    /// Scans every s-th voxel along each axis (s keeps the visit near 2e7 voxels). Slices
    /// whose weight (`sliceWeights`, missing = 0) is above 0.3 are metal streaks: they extend
    /// the bone box along z only. Pure; meant to run off the main thread.
    static VolumeContent detect(const volume::Volume& volume, std::span<const float> sliceWeights);

    /// First and last index whose count reaches max(1, peak / 200); nothing for a zero peak.
    static std::optional<std::pair<int, int>> occupiedRange(std::span<const int> counts);
};

/// The framing that fits the box [min, max] about `upAxis` ((0, 0, 1) for an axis not longer
/// than 1e-6): the largest extent along the axis and the largest radius around it.
VolumeFraming enclosingFraming(Float3 min, Float3 max, Float3 upAxis);

/// Component-wise S + (G - S) x e of two framings.
VolumeFraming interpolateFraming(const VolumeFraming& start, const VolumeFraming& goal, float e);

bool sameFraming(const VolumeFraming& a, const VolumeFraming& b);
bool sameFraming(const std::optional<VolumeFraming>& a, const std::optional<VolumeFraming>& b);

} // namespace quor::view3d
