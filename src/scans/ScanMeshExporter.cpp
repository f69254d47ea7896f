// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanMeshExporter.h"

#include "platform/ExportFile.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace quor::scans {

namespace {

// Lays out a placed mesh as binary STL in memory, then hands the finished bytes to the export
// writer in one piece. Numbers are split by shifts, lowest byte first, so the output does not
// depend on the host's byte order.
void appendFloat(std::vector<std::uint8_t>& out, float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

void appendPoint(std::vector<std::uint8_t>& out, Float3 p)
{
    appendFloat(out, p.x);
    appendFloat(out, p.y);
    appendFloat(out, p.z);
}

} // namespace

// Indices are used unchecked, so the mesh must keep them below its vertex count, as build ensures.
std::vector<std::uint8_t> binarySTLBytes(const ScanMesh& mesh, const Float4x4& transform)
{
    const std::size_t triangles = mesh.indices.size() / 3;
    std::vector<std::uint8_t> out;
    // The header and count take 80 + 4 bytes; a triangle takes 12 floats of 4 bytes plus 2, so two
    // triangles make 184.
    out.reserve(84 + 50 * triangles);
    out.resize(80, 0);
    const auto count = static_cast<std::uint32_t>(triangles);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(count >> shift));
    for (std::size_t t = 0; t < triangles; ++t) {
        const Float3 p0 = transformPoint(mesh.vertices[mesh.indices[3 * t]], transform);
        const Float3 p1 = transformPoint(mesh.vertices[mesh.indices[3 * t + 1]], transform);
        const Float3 p2 = transformPoint(mesh.vertices[mesh.indices[3 * t + 2]], transform);
        // Taken from the transformed corners rather than the stored vertex normals, so it agrees
        // with the written winding even under a mirroring placement.
        const Float3 n = (p1 - p0).cross(p2 - p0);
        const float squared = n.lengthSquared();
        appendPoint(out, squared > 1e-16f ? n / std::sqrt(squared) : Float3{0.0f, 0.0f, 1.0f});
        appendPoint(out, p0);
        appendPoint(out, p1);
        appendPoint(out, p2);
        // These two bytes complete the 50-byte record. Without them the size would no longer be 84
        // + 50·n, by which readSTL recognises the binary form.
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

std::expected<void, std::string> exportBinarySTL(const ScanMesh& mesh, const std::filesystem::path& destination,
                                                 const Float4x4& transform)
{
    const std::vector<std::uint8_t> bytes = binarySTLBytes(mesh, transform);
    // Through the export journal: the part of a write the program did not live to finish is
    // swept at the next start, not left hidden beside the user's file.
    const auto written = platform::writeExportFile(
        destination, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        platform::exportJournalFolder());
    if (!written)
        return std::unexpected("Не удалось сохранить файл «" + destination.filename().string() +
                               "»: " + written.error() + ".");
    return {};
}

} // namespace quor::scans
