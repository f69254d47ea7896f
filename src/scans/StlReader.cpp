// SPDX-License-Identifier: LicenseRef-Quor
// The STL reader: binary records or text "vertex" lines, both as a triangle soup.
#include "core/LittleEndian.h"
#include "core/Text.h"
#include "core/LargeVector.h"
#include "scans/MeshText.h"
#include "scans/ScanMeshLoader.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace quor::scans::ScanMeshLoader {

namespace {

// Turns STL bytes into a ScanMesh with unshared corners, three per triangle and indexed in order.
// The binary layout is tried first, when the size matches its triangle count exactly; then text;
// then binary with trailing bytes. The binary path drops degenerate triangles and supplies
// normals, while the text path gathers vertex lines and hands over no normals. Both finish in
// ScanMesh::build, and failures travel back as ScanMeshError values.
bool finiteVertex(Float3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Folds only the token, and only ASCII letters, so `lowerWord` must already be lower case:
// "VERTEX" matches "vertex".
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
    // The triangle count occupies bytes 80 to 83, so shorter input must not reach the read below.
    if (bytes.size() < 84)
        return readASCIISTL(bytes);
    const std::uint32_t n = core::readUInt32(bytes, 80);
    // Widened before multiplying, since 50 times a large 32-bit count would wrap. Two triangles
    // give 184 bytes.
    const std::uint64_t binarySize = 84 + 50 * static_cast<std::uint64_t>(n);
    if (n <= maxBinarySTLTriangles && bytes.size() == binarySize)
        return readBinarySTL(bytes, n);
    auto text = readASCIISTL(bytes);
    if (text)
        return text;
    // Some exporters pad binary files with a few bytes; their header may even begin with "solid".
    if (n >= 1 && n <= maxBinarySTLTriangles && bytes.size() >= binarySize + 1 && bytes.size() <= binarySize + 4096)
        return readBinarySTL(bytes, n);
    // Neither layout fitted, so the text reader's error is the one reported, even for a truncated
    // binary file.
    return text;
}

std::expected<ScanMesh, ScanMeshError> readBinarySTL(std::span<const std::uint8_t> bytes, std::uint32_t n)
{
    if (n == 0)
        return std::unexpected(ScanMeshError::of(ScanMeshError::Kind::empty));
    const std::size_t corners = 3 * static_cast<std::size_t>(n);
    std::vector<Float3> vertices, normals;
    std::vector<std::uint32_t> indices;
    // Sized for the case that no triangle is dropped; the loop writes by index, and the unused
    // tail is cut off after it.
    core::resizeLarge(vertices, corners);
    core::resizeLarge(normals, corners);
    core::resizeLarge(indices, corners);
    std::size_t kept = 0;
    const std::uint8_t* record = bytes.data() + 84;
    for (std::size_t k = 0; k < n; ++k, record += 50) {
        // Normal and three vertices: twelve little-endian floats, the layout of four Float3.
        static_assert(std::endian::native == std::endian::little && sizeof(Float3) == 12);
        Float3 f[4];
        // Copied rather than cast, because records 50 bytes apart are not all aligned for floats.
        // The copy takes 48 bytes; the stride skips the last two.
        std::memcpy(f, record, sizeof f);
        const Float3 p0 = f[1], p1 = f[2], p2 = f[3];
        // One non-finite corner refuses the whole input, whereas a degenerate triangle is merely
        // left out.
        if (!finiteVertex(p0) || !finiteVertex(p1) || !finiteVertex(p2))
            return std::unexpected(ScanMeshError::of(ScanMeshError::Kind::nonFiniteCoordinate));
        const Float3 face = (p1 - p0).cross(p2 - p0);
        const float faceSquared = face.lengthSquared();
        // The cross product's length is twice the area, so this drops areas up to about 5e-9. The
        // negated comparison also drops a NaN.
        if (!(faceSquared > 1e-16f))
            continue;
        const float storedSquared = f[0].lengthSquared();
        // A stored normal is rescaled, (0, 0, 2) becoming (0, 0, 1). One that is zero, tiny or NaN
        // gives way to the normal of the corners' winding.
        const Float3 normal = storedSquared > 1e-12f ? f[0] / std::sqrt(storedSquared) : face / std::sqrt(faceSquared);
        const std::size_t m = kept;
        vertices[m] = p0;
        vertices[m + 1] = p1;
        vertices[m + 2] = p2;
        normals[m] = normals[m + 1] = normals[m + 2] = normal;
        indices[m] = static_cast<std::uint32_t>(m);
        indices[m + 1] = static_cast<std::uint32_t>(m + 1);
        indices[m + 2] = static_cast<std::uint32_t>(m + 2);
        kept += 3;
    }
    vertices.resize(kept);
    normals.resize(kept);
    indices.resize(kept);
    return ScanMesh::build(std::move(vertices), std::move(normals), std::nullopt, std::nullopt, std::move(indices));
}

std::expected<ScanMesh, ScanMeshError> readASCIISTL(std::span<const std::uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // ASCII is a subset of UTF-8, so one check covers both decodings.
    if (!MeshText::isValidUtf8(text))
        return std::unexpected(ScanMeshError::malformed("текст STL не читается"));
    std::vector<Float3> vertices;
    bool tooMany = false;
    std::uint64_t lineCount = 0;
    MeshText::forEachLine(text, [&](std::string_view line) {
        std::string_view parts[4];
        // Facet, loop and solid lines fall out here, so the grouping of vertices comes from their
        // order alone.
        if (MeshText::tokens(line, parts, 4) < 4 || !equalsIgnoringCase(parts[0], "vertex"))
            return;
        const auto x = MeshText::parseFloat(parts[1]);
        const auto y = MeshText::parseFloat(parts[2]);
        const auto z = MeshText::parseFloat(parts[3]);
        // An unparsed vertex is not counted: one bad line among six leaves five, which the
        // multiple-of-three check refuses.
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
