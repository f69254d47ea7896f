// SPDX-License-Identifier: LicenseRef-Quor
// The PLY header: element counts, property lists and the scalar types of values.
#pragma once

#include "scans/ScanMeshError.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor::scans::ScanMeshLoader {

/// A property's value type.
enum class PLYScalar { float32, float64, uint8, int8, uint16, int16, uint32, int32 };

/// The type of a header name ("float", "uchar", "int32", ...; exact case); nothing for others.
std::optional<PLYScalar> parsePLYScalar(std::string_view name);
std::size_t plyScalarSize(PLYScalar type);

/// The little-endian value of `type` at `at`, whose bytes the caller has checked are there.
inline double plyScalarAt(const std::uint8_t* at, PLYScalar type)
{
    static_assert(std::endian::native == std::endian::little);
    const auto load = [at]<typename T>(T value) {
        std::memcpy(&value, at, sizeof value);
        return static_cast<double>(value);
    };
    switch (type) {
    case PLYScalar::uint8: return at[0];
    case PLYScalar::int8: return static_cast<std::int8_t>(at[0]);
    case PLYScalar::uint16: return load(std::uint16_t{});
    case PLYScalar::int16: return load(std::int16_t{});
    case PLYScalar::uint32: return load(std::uint32_t{});
    case PLYScalar::int32: return load(std::int32_t{});
    case PLYScalar::float32: return load(float{});
    case PLYScalar::float64: return load(double{});
    }
    return 0.0;
}

/// Reads one little-endian value at `offset` and advances it; "PLY обрезан" when the
/// value would end past the last byte.
std::expected<double, ScanMeshError> readPLYScalar(std::span<const std::uint8_t> bytes, std::size_t& offset,
                                                   PLYScalar type);

/// A scalar vertex property: (type name, property name).
struct PLYVertexProperty {
    std::string type;
    std::string name;
};

/// A property of the face element: a scalar (`value`), or a list with its length type
/// (`count`) and entry type (`value`); `isIndices` for "vertex_indices"/"vertex_index".
struct PLYFaceProperty {
    bool isList = false;
    PLYScalar count = PLYScalar::uint8;
    PLYScalar value = PLYScalar::int32;
    bool isIndices = false;
};

struct PLYHeader {
    std::vector<std::string> lines;
    std::string format; ///< the first line that begins with "format " (empty when none)
    std::int64_t vertexCount = 0;
    std::int64_t faceCount = 0;
    std::vector<PLYVertexProperty> vertexProperties;
    std::size_t bodyOffset = 0;
};

/// The declared count of element `name`: the first line of exactly the three blank-
/// separated pieces "element", the name and a decimal integer; 0 when none qualifies.
std::int64_t plyElementCount(std::string_view name, const std::vector<std::string>& lines);
std::vector<PLYVertexProperty> plyVertexProperties(const std::vector<std::string>& lines);
std::expected<std::vector<PLYFaceProperty>, ScanMeshError> plyFaceProperties(const std::vector<std::string>& lines);

/// Finds "end_header", reads the header and checks the counts: `empty` when the vertex
/// or face count is below 1, `tooLarge` above 24,000,000 faces.
std::expected<PLYHeader, ScanMeshError> readPLYHeader(std::span<const std::uint8_t> bytes);

} // namespace quor::scans::ScanMeshLoader
