// SPDX-License-Identifier: LicenseRef-Quor
// Readers of model files (STL, OBJ, PLY, OpenCTM) into validated meshes.
#pragma once

#include "scans/ScanMesh.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

namespace quor::scans::ScanMeshLoader {

/// Limits that keep a hostile file from asking for unbounded memory.
inline constexpr std::uint32_t maxBinarySTLTriangles = 12'000'000;
inline constexpr std::uint64_t maxTextVertexLines = 36'000'002;
inline constexpr std::uint64_t maxOBJCorners = 36'000'002;
inline constexpr std::int64_t maxPLYFaces = 24'000'000;
/// The largest model file that is opened at all, told from the opened file's size.
/// Above every reader's limit: a binary STL of 12,000,000 triangles is 600 MB and
/// a text STL of as many some 3 GB; intra-oral scans are tens of megabytes.
inline constexpr std::uint64_t maxMeshFileBytes = 4ULL << 30;

/// Reads the model file at `path`, the reader chosen by the lower-cased extension
/// ("stl", "obj", "ply", "ctm"); any other is `unsupportedFormat`. A file that
/// cannot be read is `fileSystem` with the system's sentence; so is one that is not
/// a regular file or is larger than `maxMeshFileBytes`, refused before it is read.
/// Pure; any thread.
[[nodiscard]] std::expected<ScanMesh, ScanMeshError> load(const std::filesystem::path& path);

/// The lower-cased text after the last dot of the last path component ("" without one).
std::string lowerExtension(const std::filesystem::path& path);

/// STL of either form, decided by the size (binary when it is exactly 84 + 50·n).
[[nodiscard]] std::expected<ScanMesh, ScanMeshError> readSTL(std::span<const std::uint8_t> bytes);
/// Binary STL; precondition: `bytes` holds at least 84 + 50·n bytes.
[[nodiscard]] std::expected<ScanMesh, ScanMeshError> readBinarySTL(std::span<const std::uint8_t> bytes,
                                                                   std::uint32_t n);
[[nodiscard]] std::expected<ScanMesh, ScanMeshError> readASCIISTL(std::span<const std::uint8_t> bytes);

/// Wavefront OBJ text; colours never, texture coordinates when a corner used one.
[[nodiscard]] std::expected<ScanMesh, ScanMeshError> readOBJ(std::span<const std::uint8_t> bytes);

/// How OBJ text is cut into pieces that are read on several threads: about `bytes` of
/// text each, cut at line ends, and a piece that cannot be cut stops after `corners`
/// face corners. The mesh never depends on it.
struct OBJPieces {
    std::size_t bytes = std::size_t{1} << 20;
    std::size_t corners = std::size_t{1} << 20;
};
[[nodiscard]] std::expected<ScanMesh, ScanMeshError> readOBJ(std::span<const std::uint8_t> bytes, OBJPieces pieces);

/// Stanford PLY, ascii or binary little-endian.
[[nodiscard]] std::expected<ScanMesh, ScanMeshError> readPLY(std::span<const std::uint8_t> bytes);

} // namespace quor::scans::ScanMeshLoader
