// SPDX-License-Identifier: LicenseRef-Quor
// Writes one scan model as a binary STL file with its placement applied.
#pragma once

#include "scans/ScanMesh.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quor::scans {

/// The bytes of a binary STL file of `mesh` carried by `transform` (`transformPoint`):
/// an all-zero 80-byte header, the triangle count, and per triangle the normal of the
/// transformed triangle ((0, 0, 1) when degenerate), its three vertices and two zero bytes.
std::vector<std::uint8_t> binarySTLBytes(const ScanMesh& mesh, const Float4x4& transform);

/// Writes `binarySTLBytes` to `destination` atomically (a part renamed over it, recorded in
/// the export journal so that a killed write's part goes at the next start). Fails with a
/// Russian sentence that names the file and the reason; nothing is written in part.
[[nodiscard]] std::expected<void, std::string> exportBinarySTL(const ScanMesh& mesh,
                                                               const std::filesystem::path& destination,
                                                               const Float4x4& transform);

} // namespace quor::scans
