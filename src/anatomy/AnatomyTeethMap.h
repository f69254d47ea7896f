// SPDX-License-Identifier: LicenseRef-Quor
// The 3-D teeth map: tooth and pulp labels cropped around the teeth.
#pragma once

#include "anatomy/SegmentationResult.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quor::volume {
struct Volume;
}

namespace quor::anatomy {

/// One tooth of the teeth map; millimetres of the volume's voxel-axis frame.
struct AnatomyTooth {
    int fdi = 0;
    std::uint8_t label = 0;
    std::array<float, 3> centerMM{};
    std::array<float, 3> boxMinMM{};
    std::array<float, 3> boxMaxMM{};
    bool hasPulp = false;
    bool operator==(const AnatomyTooth&) const = default;

    using Box = std::pair<std::array<float, 3>, std::array<float, 3>>;
    /// The box grown by 1.5 mm on every side.
    Box boxPadded() const;
    /// The box grown by 8 mm (`wide`) or 3 mm on every side.
    Box boxWithMargin(bool wide) const;
};

/// A tooth number the user saved, with the centroid of its tooth (mm).
struct UserToothNumber {
    int fdi = 0;
    std::array<double, 3> centroidMM{};
};

/// Tooth labels (3...34), pulp labels (35...66) and rim labels (67...98) on the
/// segmentation's mask grid, cropped to the teeth with a 3 mm margin; cell (x, y, z) at
/// x + width (y + height z), its first corner at `originMM`. The rim is the ring of one
/// cell that each tooth grows by (its blurred surface, for picking and the hover tint):
/// it is what lies around the tooth, so an isolated tooth leaves it out. Plain value.
struct AnatomyTeethMap {
    int width = 0;
    int height = 0;
    int depth = 0;
    std::array<float, 3> originMM{};
    std::array<float, 3> cellMM{};
    std::vector<std::uint8_t> labels;
    std::vector<AnatomyTooth> teeth;

    /// The map of a segmentation of `volume`; nothing without teeth or when the
    /// label count does not match the volume. Logs one summary line.
    static std::optional<AnatomyTeethMap> build(const SegmentationResult& result, const volume::Volume& volume);

    /// Teeth within 4 mm of a user's tooth number take the nearest one.
    AnatomyTeethMap renumbered(std::span<const UserToothNumber> userNumbers) const;
    static constexpr std::uint8_t pulpOffset = 32;
    static constexpr std::uint8_t rimOffset = 64;
    /// The tooth label (3...34) of a tooth, pulp or rim label; 0 for anything else.
    static std::uint8_t toothLabelOf(std::uint8_t label);

    /// The label at a point; 0 off the grid.
    std::uint8_t labelAt(const std::array<float, 3>& pointMM) const;
    /// The tooth at or next to a point, looking along `direction` first.
    std::optional<AnatomyTooth> toothNear(const std::array<float, 3>& pointMM, std::array<float, 3> direction) const;
    std::array<float, 3> maxCornerMM() const;
};

} // namespace quor::anatomy
