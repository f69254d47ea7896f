// SPDX-License-Identifier: LicenseRef-Quor
// Surface meshes of segmented anatomy and the records that carry them.
#pragma once

#include "anatomy/VoxelBox.h"
#include "core/LargeVector.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quor::anatomy {

/// A triangle mesh. Meshes of the surface builder carry 7 floats per vertex
/// (position x, y, z in mm of the volume's voxel-axis frame, unit normal x, y, z,
/// openness 0...1) and three indices per triangle. Plain value; its vectors grow
/// without writing (their new elements are indeterminate until set).
struct AnatomyMesh {
    core::FreshVector<float> vertices;
    core::FreshVector<std::uint32_t> indices;

    /// The shared mesh without vertices and indices.
    static const AnatomyMesh& empty();
    bool isEmpty() const { return vertices.empty() && indices.empty(); }
};

/// The closed list of anatomy segments; raw values are their names.
enum class SegmentID { mandible, maxilla, teethUpper, teethLower, nasal, soft, mandibularCanal };

/// Every case in declaration order.
inline constexpr std::array<SegmentID, 7> kAllSegmentIDs{SegmentID::mandible, SegmentID::maxilla,
                                                         SegmentID::teethUpper, SegmentID::teethLower,
                                                         SegmentID::nasal, SegmentID::soft,
                                                         SegmentID::mandibularCanal};
std::string_view rawValue(SegmentID id);
/// The case whose raw value is exactly `text` (case-sensitive); nothing otherwise.
std::optional<SegmentID> segmentIDFromRawValue(std::string_view text);

/// One tooth of a teeth segment.
struct ToothPart {
    int id = 0;
    AnatomyMesh mesh;
    std::array<float, 3> centroidMM{};
    VoxelBox bboxVoxel;
    int fdi = 0;
};

/// One anatomical segment with its display settings.
struct AnatomySegment {
    SegmentID id = SegmentID::mandible;
    AnatomyMesh mesh;
    std::array<float, 3> centroidMM{};
    bool isVisible = true;
    float opacity = 1.0F;
    std::array<float, 4> color{1.0F, 1.0F, 1.0F, 1.0F};
    std::vector<ToothPart> teeth;
};

/// One anatomy surface of the 3-D view's anatomy model.
struct AnatomyModelPart {
    enum class Kind { tooth, prosthesis, mandible, maxilla, sinus, nose, palate, pharynx };
    Kind kind = Kind::tooth;
    std::optional<int> fdi;
    AnatomyMesh mesh;
};

} // namespace quor::anatomy
