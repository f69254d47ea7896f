// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanSliceCut.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace quor::scans {

namespace {

// Cuts placed triangle meshes with a plane and builds a text key for such a cut. The cut places
// the corners of each triangle by its model's transform and hands them to a helper that appends at
// most one segment to the common output. The key reads no mesh data: it rounds the plane and six
// transform entries per model to integers, and one value that cannot be rounded voids it.
constexpr float onPlane = 1e-5f;
constexpr std::size_t cancelEvery = 4096;

/// Appends the segment of one triangle (vertices already placed), if it crosses.
void cutTriangle(const std::array<Float3, 3>& p, Float3 c, Float3 n, std::vector<ContourSegment>& out)
{
    std::array<float, 3> d{};
    for (std::size_t i = 0; i < 3; ++i)
        d[i] = n.dot(p[i] - c);
    if ((d[0] > 0 && d[1] > 0 && d[2] > 0) || (d[0] < 0 && d[1] < 0 && d[2] < 0))
        return;
    std::array<Float3, 3> hits{};
    std::size_t count = 0;
    for (std::size_t a = 0; a < 3 && count < 3; ++a) {
        const std::size_t b = (a + 1) % 3;
        // Each corner is tested only as the start of its edge, so a corner on the plane counts
        // once. Distances 0, 1 and -1 give the first corner and the middle of the second edge; the
        // last edge has product 0 and adds nothing. Opposite signs also keep the divisor below
        // from being zero.
        if (std::fabs(d[a]) < onPlane)
            hits[count++] = p[a];
        else if (d[a] * d[b] < 0)
            hits[count++] = p[a] + (p[b] - p[a]) * (d[a] / (d[a] - d[b]));
    }
    if (count >= 2)
        out.push_back({hits[0], hits[1]});
}

/// Rounds half away from zero; nothing when the value cannot be held.
std::optional<std::int64_t> scaled(double value, double factor)
{
    // The bound lies under the int64 maximum of about 9.22e18, so the cast is always defined.
    // 1.23456 with factor 10000 becomes 12346.
    const double v = std::round(value * factor);
    if (!std::isfinite(v) || std::fabs(v) >= 9.0e18)
        return std::nullopt;
    return static_cast<std::int64_t>(v);
}

bool appendScaled(std::string& key, double value, double factor, const char* separator)
{
    const auto v = scaled(value, factor);
    if (!v)
        return false;
    if (!key.empty())
        key += separator;
    key += std::to_string(*v);
    return true;
}

} // namespace

std::vector<ContourSegment> cutScanModels(const std::vector<IOSContourModel>& models, const Double3& center,
                                          const Double3& normal, const std::function<bool()>& cancelled)
{
    std::vector<ContourSegment> out;
    out.reserve(8000);
    const Float3 c{static_cast<float>(center[0]), static_cast<float>(center[1]), static_cast<float>(center[2])};
    const Float3 n{static_cast<float>(normal[0]), static_cast<float>(normal[1]), static_cast<float>(normal[2])};
    for (const IOSContourModel& model : models) {
        const auto& idx = model.mesh->indices;
        const auto& vertices = model.mesh->vertices;
        const std::size_t triangles = idx.size() / 3;
        for (std::size_t t = 0; t < triangles; ++t) {
            if (t % cancelEvery == 0 && cancelled && cancelled())
                return {};
            std::array<Float3, 3> p;
            bool valid = true;
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint32_t i = idx[3 * t + k];
                // Once one index is out of range the flag stays false, so the remaining corners
                // are not read and the whole triangle is skipped.
                valid = valid && i < vertices.size();
                if (valid)
                    p[k] = transformPoint(vertices[i], model.transform);
            }
            if (valid)
                cutTriangle(p, c, n, out);
        }
    }
    return out;
}

std::optional<std::string> contourCutKey(const std::vector<IOSContourModel>& models, const Double3& center,
                                         const Double3& normal)
{
    std::string modelsPart;
    for (const IOSContourModel& model : models) {
        const auto& m = model.transform;
        std::string part;
        constexpr std::array<std::pair<int, int>, 6> entries{{{0, 0}, {1, 1}, {2, 2}, {0, 3}, {1, 3}, {2, 3}}};
        for (const auto& [row, column] : entries)
            if (!appendScaled(part, static_cast<double>(m.at(row, column)), 10000.0, ":"))
                return std::nullopt;
        if (!modelsPart.empty())
            modelsPart += ';';
        modelsPart += part;
    }
    std::string key;
    for (const double v : center)
        if (!appendScaled(key, v, 10000.0, ":"))
            return std::nullopt;
    for (const double v : normal)
        if (!appendScaled(key, v, 100000.0, ":"))
            return std::nullopt;
    // Centre (1, 2, 3), normal (0, 0, 1) and one model with an identity transform give
    // "10000:20000:30000:0:0:100000:1:10000:10000:10000:0:0:0".
    key += ':' + std::to_string(models.size()) + ':' + modelsPart;
    return key;
}

} // namespace quor::scans
