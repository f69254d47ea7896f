// SPDX-License-Identifier: LicenseRef-Quor
#include "render/NerveCanal.h"

#include <algorithm>
#include <cmath>

namespace quor::render {

namespace {

// Turns the control points of a canal into a triangle tube. tubeMesh takes a dense centre line
// from smoothedPoints and hands it to tubeFrames, which carries one normal from point to point so
// that the rings do not spin against each other. appendShell then sets a circle of vertices in
// each frame and stitches neighbouring circles together. Points and frames share one index, so
// there must be a frame for each point of the line.
Float3 toFloat(const core::Vec3& v)
{
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

core::Vec3 toDouble(Float3 v)
{
    return {v.x, v.y, v.z};
}

// Lengths up to 1e-9 count as zero, so coincident points give the fallback instead of a division
// by almost nothing.
core::Vec3 unitOr(const core::Vec3& v, const core::Vec3& fallback)
{
    const double len = v.length();
    return len > 1e-9 ? v / len : fallback;
}

core::Vec3 perpendicularTo(const core::Vec3& t)
{
    // Subtracting the part of the reference along t leaves a perpendicular, which needs t to be a
    // unit vector. Near the z axis the reference changes to x, because z would leave almost
    // nothing: t = (0, 0, 1) gives (1, 0, 0).
    const core::Vec3 reference = std::abs(t.z) < 0.9 ? core::Vec3{0, 0, 1} : core::Vec3{1, 0, 0};
    return (reference - t * t.dot(reference)).normalized();
}

void appendShell(const std::vector<core::Vec3>& line, const std::vector<TubeFrame>& frames, int ringSegments,
                 double radius, Float4 color, std::vector<TubeVertex>& vertices, std::vector<std::uint32_t>& indices)
{
    // Indices count from the vertices already present, so a second shell refers to its own rings.
    const auto base = static_cast<std::uint32_t>(vertices.size());
    const auto r = static_cast<std::uint32_t>(ringSegments);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const Float3 centre = toFloat(line[i]);
        for (int j = 0; j < ringSegments; ++j) {
            const float theta = static_cast<float>(j) / static_cast<float>(ringSegments) * 6.283185f;
            const Float3 e = frames[i].normal * std::cos(theta) + frames[i].binormal * std::sin(theta);
            TubeVertex v;
            v.position = centre + e * static_cast<float>(radius);
            v.normal = e;
            v.color = color;
            vertices.push_back(v);
        }
    }
    const auto rings = static_cast<std::uint32_t>(line.size());
    for (std::uint32_t i = 0; i + 1 < rings; ++i)
        for (std::uint32_t j = 0; j < r; ++j) {
            // The last segment wraps to the first vertex of its ring. With base 0, r = 4, i = 0
            // and j = 3 the two triangles are (3, 7, 0) and (0, 7, 4).
            const std::uint32_t jn = (j + 1) % r;
            const std::uint32_t a = base + i * r + j;
            const std::uint32_t b = base + (i + 1) * r + j;
            const std::uint32_t an = base + i * r + jn;
            const std::uint32_t bn = base + (i + 1) * r + jn;
            indices.insert(indices.end(), {a, b, an, an, b, bn});
        }
}

} // namespace

std::vector<core::Vec3> NerveCanal::smoothedPoints(int samplesPerSpan) const
{
    std::vector<core::Vec3> kept;
    for (const core::Vec3& p : pointsMM)
        if (kept.empty() || core::distance(p, kept.back()) >= 0.1)
            kept.push_back(p);
    const int k = std::max(samplesPerSpan, 1);
    if (kept.size() < 2)
        return kept;
    std::vector<core::Vec3> out;
    if (kept.size() == 2) {
        for (int i = 0; i <= k; ++i)
            out.push_back(kept[0] + (kept[1] - kept[0]) * (static_cast<double>(i) / k));
        return out;
    }
    const std::size_t m = kept.size();
    // A point reflected beyond each end gives the outer spans the four neighbours the spline
    // needs: x = 0 followed by x = 2 yields x = -2.
    const core::Vec3 first = kept[0] * 2.0 - kept[1];
    const core::Vec3 last = kept[m - 1] * 2.0 - kept[m - 2];
    out.push_back(kept[0]);
    for (std::size_t i = 0; i + 1 < m; ++i) {
        const core::Vec3 a = i == 0 ? first : kept[i - 1];
        const core::Vec3 b = kept[i];
        const core::Vec3 c = kept[i + 1];
        const core::Vec3 d = i + 2 < m ? kept[i + 2] : last;
        // The start of the span is already in the output, so j begins at 1. At t = 1 the formula
        // reduces to c, so the curve passes through the kept points; 4 of them with k = 10 give 31
        // samples.
        for (int j = 1; j <= k; ++j) {
            const double t = static_cast<double>(j) / k;
            out.push_back((b * 2.0 + (c - a) * t + (a * 2.0 - b * 5.0 + c * 4.0 - d) * (t * t) +
                           (b * 3.0 - a - c * 3.0 + d) * (t * t * t)) *
                          0.5);
        }
    }
    return out;
}

std::vector<TubeFrame> tubeFrames(const std::vector<core::Vec3>& points)
{
    const std::size_t c = points.size();
    std::vector<TubeFrame> frames(c);
    if (c < 2)
        return frames;
    std::vector<core::Vec3> tangents(c);
    for (std::size_t i = 0; i < c; ++i) {
        const core::Vec3 from = points[i == 0 ? 0 : i - 1];
        const core::Vec3 to = points[i + 1 < c ? i + 1 : c - 1];
        // Narrowing to float and back makes the transport use exactly the tangent that the frame
        // stores.
        tangents[i] = toDouble(toFloat(unitOr(to - from, {0, 0, 1})));
    }
    core::Vec3 normal = perpendicularTo(tangents[0]);
    frames[0] = {toFloat(tangents[0]), toFloat(normal), toFloat(tangents[0].cross(normal).normalized())};
    for (std::size_t i = 1; i < c; ++i) {
        const core::Vec3& prev = tangents[i - 1];
        const core::Vec3& t = tangents[i];
        const core::Vec3 axis = prev.cross(t);
        const double g = std::clamp(prev.dot(t), -1.0, 1.0);
        core::Vec3 n = normal;
        if (axis.length() > 1e-6) {
            const core::Vec3 k = axis.normalized();
            const double theta = std::acos(g);
            // Rodrigues' rotation about the common perpendicular turns the old normal by the angle
            // between the two tangents, and no further.
            n = normal * std::cos(theta) + k.cross(normal) * std::sin(theta) +
                k * (k.dot(normal) * (1.0 - std::cos(theta)));
        } else if (g < -0.999) {
            // The line doubles back, so the cross product gives no axis. A half turn about p, a
            // perpendicular of t, carries the old tangent onto the new one and the normal with it.
            const core::Vec3 p = perpendicularTo(t);
            n = p * (2.0 * p.dot(normal)) - normal;
        }
        if (n.length() > 1e-6)
            n = n.normalized();
        // Removing what is left along t keeps rounding errors from building up over many points.
        const core::Vec3 tangential = n - t * t.dot(n);
        if (tangential.length() > 1e-6)
            n = tangential.normalized();
        normal = n;
        frames[i] = {toFloat(t), toFloat(n), toFloat(t.cross(n).normalized())};
    }
    return frames;
}

void NerveCanal::tubeMesh(int ringSegments, int samplesPerSpan, std::vector<TubeVertex>& vertices,
                          std::vector<std::uint32_t>& indices) const
{
    vertices.clear();
    indices.clear();
    const std::vector<core::Vec3> line = smoothedPoints(samplesPerSpan);
    if (line.size() < 2 || ringSegments < 1)
        return;
    const std::vector<TubeFrame> frames = tubeFrames(line);
    appendShell(line, frames, ringSegments, tubeRadiusMM, {1.0f, 0.635f, 0.302f, 1.0f}, vertices, indices);
    if (safetyMarginMM > 0.05)
        appendShell(line, frames, ringSegments, tubeRadiusMM + safetyMarginMM, {1.0f, 0.635f, 0.302f, 0.16f},
                    vertices, indices);
}

} // namespace quor::render
