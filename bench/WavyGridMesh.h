// SPDX-License-Identifier: LicenseRef-Quor
// The mesh the scan read benchmarks load and write: a wavy grid with shared vertices.
#pragma once

#include "scans/ScanMesh.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quor::bench {

/// A wavy grid of about `triangles` triangles with shared vertices.
inline scans::ScanMesh wavyGridMesh(std::size_t triangles)
{
    const auto side = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(triangles) / 2.0)) + 1;
    std::vector<scans::Float3> vertices;
    vertices.reserve(std::size_t{side} * side);
    for (std::uint32_t j = 0; j < side; ++j)
        for (std::uint32_t i = 0; i < side; ++i)
            vertices.push_back({0.05f * static_cast<float>(i), 0.05f * static_cast<float>(j),
                                std::sin(0.01f * static_cast<float>(i)) * std::cos(0.013f * static_cast<float>(j))});
    std::vector<std::uint32_t> indices;
    for (std::uint32_t j = 0; j + 1 < side; ++j)
        for (std::uint32_t i = 0; i + 1 < side; ++i) {
            const std::uint32_t a = j * side + i, b = a + 1, c = a + side, d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    return *scans::ScanMesh::build(std::move(vertices), {}, std::nullopt, std::nullopt, std::move(indices));
}

} // namespace quor::bench
