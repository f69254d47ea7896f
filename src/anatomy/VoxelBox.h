// SPDX-License-Identifier: LicenseRef-Quor
// An integer box in a volume's voxel grid, as tooth records store it.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>

namespace quor::anatomy {

/// The lower and upper voxel corner of a box. Coded as a JSON object with exactly
/// the keys "minX", "minY", "minZ", "maxX", "maxY", "maxZ", all integers and all
/// required. Plain value.
struct VoxelBox {
    int minX = 0;
    int minY = 0;
    int minZ = 0;
    int maxX = 0;
    int maxY = 0;
    int maxZ = 0;
    bool operator==(const VoxelBox&) const = default;

    nlohmann::json toJson() const;
    /// The box, or the name of the first missing or non-integer key.
    static std::expected<VoxelBox, std::string> fromJson(const nlohmann::json& json);
};

} // namespace quor::anatomy
