// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/VoxelBox.h"

#include <nlohmann/json.hpp>

#include <array>
#include <limits>
#include <utility>

namespace quor::anatomy {
namespace {

// Turns a box into a JSON object and back, with one table pairing each key with its member.
// Writing and reading both walk this table, so they cannot disagree on a name, and its order
// decides which key a failed read reports first.
constexpr std::array<std::pair<const char*, int VoxelBox::*>, 6> kKeys{{{"minX", &VoxelBox::minX},
                                                                         {"minY", &VoxelBox::minY},
                                                                         {"minZ", &VoxelBox::minZ},
                                                                         {"maxX", &VoxelBox::maxX},
                                                                         {"maxY", &VoxelBox::maxY},
                                                                         {"maxZ", &VoxelBox::maxZ}}};

} // namespace

nlohmann::json VoxelBox::toJson() const
{
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, member] : kKeys)
        json[key] = this->*member;
    return json;
}

std::expected<VoxelBox, std::string> VoxelBox::fromJson(const nlohmann::json& json)
{
    VoxelBox box;
    for (const auto& [key, member] : kKeys) {
        // Anything but an object fails on the first key, so it reports "minX". The presence test
        // must come before the const lookup, which requires the key to exist.
        if (!json.is_object() || !json.contains(key) || !json[key].is_number_integer())
            return std::unexpected(std::string(key));
        const auto value = json[key].get<std::int64_t>();
        // Read as 64 bits first so that 2147483648 is refused under its key instead of being
        // narrowed to another number.
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            return std::unexpected(std::string(key));
        box.*member = static_cast<int>(value);
    }
    return box;
}

} // namespace quor::anatomy
