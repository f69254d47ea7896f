// SPDX-License-Identifier: LicenseRef-Quor
// The STL reader: binary records or text "vertex" lines, both as a triangle soup.
#include "core/LittleEndian.h"
#include "core/Text.h"
#include "scans/MeshText.h"
#include "scans/ScanMeshLoader.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace quor::scans::ScanMeshLoader {

namespace {

float floatAt(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::bit_cast<float>(core::readUInt32(bytes, offset));
}

Float3 float3At(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return {floatAt(bytes, offset), floatAt(bytes, offset + 4), floatAt(bytes, offset + 8)};
}

bool finite(Float3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool equalsIgnoringCase(std::string_view token, std::string_view lowerWord)
{
    if (token.size() != lowerWord.size())
        return false;
    for (std::size_t i = 0; i < token.size(); ++i) {
        char c = token[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerWord[i])
            return false;
    }
    return true;
}

} // namespace

std::expected<ScanMesh, ScanMeshError> readSTL(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 84)
        return readASCIISTL(bytes);
    const std::uint32_t n = core::readUInt32(bytes, 80);
    const std::uint64_t binarySize = 84 + 50 * static_cast<std::uint64_t>(n);
    if (n <= maxBinarySTLTriangles && bytes.size() == binarySize)
        return readBinarySTL(bytes, n);
    auto text = readASCIISTL(bytes);
    if (text)
        return text;
    // Some exporters pad binary files with a few bytes; their header may even begin with "solid".
    if (n >= 1 && n <= maxBinarySTLTriangles && bytes.size() >= binarySize + 1 && bytes.size() <= binarySize + 4096)
        return readBinarySTL(bytes, n);
    return text;
}

std::expected<ScanMesh, ScanMeshError> readBinarySTL(std::span<const std::uint8_t> bytes, std::uint32_t n)
{
    if (n == 0)
        return std::unexpected(ScanMeshError::of(ScanMeshError::Kind::empty));
    std::vector<Float3> vertices, normals;
    std::vector<std::uint32_t> indices;
    const std::size_t corners = 3 * static_cast<std::size_t>(n);
    vertices.reserve(corners);
    normals.reserve(corners);
    indices.reserve(corners);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t record = 84 + 50 * k;
        const Float3 stored = float3At(bytes, record);
        const Float3 p0 = float3At(bytes, record + 12);
        const Float3 p1 = float3At(bytes, record + 24);
        const Float3 p2 = float3At(bytes, record + 36);
        if (!finite(p0) || !finite(p1) || !finite(p2))
            return std::unexpected(ScanMeshError::of(ScanMeshError::Kind::nonFiniteCoordinate));
        const Float3 face = (p1 - p0).cross(p2 - p0);
        const float faceSquared = face.lengthSquared();
        if (!(faceSquared > 1e-16f))
            continue;
        const float storedSquared = stored.lengthSquared();
        const Float3 normal = storedSquared > 1e-12f ? stored / std::sqrt(storedSquared) : face / std::sqrt(faceSquared);
        const auto m = static_cast<std::uint32_t>(vertices.size());
        vertices.insert(vertices.end(), {p0, p1, p2});
        normals.insert(normals.end(), {normal, normal, normal});
        indices.insert(indices.end(), {m, m + 1, m + 2});
    }
    return ScanMesh::build(std::move(vertices), std::move(normals), std::nullopt, std::nullopt, std::move(indices));
}

std::expected<ScanMesh, ScanMeshError> readASCIISTL(std::span<const std::uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // ASCII is a subset of UTF-8, so one check covers both decodings.
    if (!core::isValidUtf8(text))
        return std::unexpected(ScanMeshError::malformed("текст STL не читается"));
    std::vector<Float3> vertices;
    bool tooMany = false;
    std::uint64_t lineCount = 0;
    MeshText::forEachLine(text, [&](std::string_view line) {
        std::string_view parts[4];
        if (MeshText::tokens(line, parts, 4) < 4 || !equalsIgnoringCase(parts[0], "vertex"))
            return;
        const auto x = MeshText::parseFloat(parts[1]);
        const auto y = MeshText::parseFloat(parts[2]);
        const auto z = MeshText::parseFloat(parts[3]);
        if (!x || !y || !z)
            return;
        ++lineCount;
        // Counted on, but not kept, past the limit: the error names the full count.
        if (lineCount > maxTextVertexLines) {
            tooMany = true;
            return;
        }
        vertices.push_back({*x, *y, *z});
    });
    if (lineCount < 3 || lineCount % 3 != 0)
        return std::unexpected(ScanMeshError::malformed("не найден полный набор facet/vertex"));
    if (tooMany)
        return std::unexpected(ScanMeshError::tooLarge(lineCount / 3));
    std::vector<std::uint32_t> indices(vertices.size());
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint32_t>(i);
    return ScanMesh::build(std::move(vertices), {}, std::nullopt, std::nullopt, std::move(indices));
}

} // namespace quor::scans::ScanMeshLoader
