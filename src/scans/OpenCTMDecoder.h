// SPDX-License-Identifier: LicenseRef-Quor
// The OpenCTM decoder (RAW, MG1 and MG2 meshes).
#pragma once

#include "scans/ScanMesh.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

namespace quor::scans {

/// Decodes a whole OpenCTM file into a mesh: geometry, the first sound texture-
/// coordinate map and the last colour map; stored normals are read past and the
/// normals computed. Every count is bounded before anything is allocated for it
/// (20,000,000 vertices, 12,000,000 triangles, 128 maps); trailing bytes are
/// ignored. Pure; any thread.
[[nodiscard]] std::expected<ScanMesh, ScanMeshError> decodeOpenCTM(std::span<const std::uint8_t> bytes);

/// Unpacks one LZMA block of an MG1/MG2 file: `packed` is the 5 property bytes and the
/// LZMA data, `packedLength` counts both; fills exactly `outputLength` bytes (an end
/// marker after them is allowed). False on null pointers, a block shorter than 5
/// bytes, an empty output, a decoder error or a different unpacked size.
bool decompressOpenCTMBlock(const std::uint8_t* packed, std::size_t packedLength, std::uint8_t* output,
                            std::size_t outputLength);

} // namespace quor::scans
