// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/TubeMesh.h"

#include "core/FloatConversions.h"

#include <algorithm>
#include <cmath>

namespace quor::planning {

namespace {

using core::Float3;
using core::Float4;

// Turns a nerve canal into a triangle tube. The control points are thinned if too many and
// smoothed into a line, each line point gets a frame carried over from the one before, and a ring
// of vertices is placed in each frame and joined to the next. A second, translucent shell for the
// safety margin reuses the same line and frames and goes into the same buffers. The tube ends stay
// open, and a line of fewer than two points gives an empty mesh.
core::Vec3 toDouble(Float3 v)
{
    return {v.x, v.y, v.z};
}

// Coincident points give a near-zero vector, which takes the fallback instead of a division by
// almost zero.
core::Vec3 unitOr(const core::Vec3& v, const core::Vec3& fallback)
{
    const double len = v.length();
    return len > 1e-9 ? v / len : fallback;
}

// Expects a unit vector. Switching the reference at 0.9 keeps it well away from parallel to t, so
// the remainder stays long enough to normalise.
core::Vec3 perpendicularTo(const core::Vec3& t)
{
    const core::Vec3 reference = std::abs(t.z) < 0.9 ? core::Vec3{0, 0, 1} : core::Vec3{1, 0, 0};
    return (reference - t * t.dot(reference)).normalized();
}

void appendShell(const std::vector<core::Vec3>& line, const std::vector<TubeFrame>& frames, int ringSegments,
                 double radius, Float4 color, IndexedMesh<TubeVertex>& mesh)
{
    // Taken before any vertex is added, so the indices of a second shell point at its own rings.
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    const auto r = static_cast<std::uint32_t>(ringSegments);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const Float3 centre = core::toFloat3(line[i]);
        for (int j = 0; j < ringSegments; ++j) {
            const float theta = static_cast<float>(j) / static_cast<float>(ringSegments) * 6.283185f;
            const Float3 e = frames[i].normal * std::cos(theta) + frames[i].binormal * std::sin(theta);
            TubeVertex v;
            v.position = centre + e * static_cast<float>(radius);
            v.normal = e;
            v.color = color;
            mesh.vertices.push_back(v);
        }
    }
    const auto rings = static_cast<std::uint32_t>(line.size());
    for (std::uint32_t i = 0; i + 1 < rings; ++i)
        for (std::uint32_t j = 0; j < r; ++j) {
            // Joins the last segment back to the first: with 12 segments, j = 11 pairs with 0. No
            // duplicate seam vertex is needed.
            const std::uint32_t jn = (j + 1) % r;
            const std::uint32_t a = base + i * r + j;
            const std::uint32_t b = base + (i + 1) * r + j;
            const std::uint32_t an = base + i * r + jn;
            const std::uint32_t bn = base + (i + 1) * r + jn;
            mesh.indices.insert(mesh.indices.end(), {a, b, an, an, b, bn});
        }
}

} // namespace

// Carries the first normal along the line by the smallest rotation between successive tangents, so
// the rings do not twist against each other. Fewer than two points return default frames, one per
// point.
std::vector<TubeFrame> tubeFrames(const std::vector<core::Vec3>& points)
{
    const std::size_t c = points.size();
    std::vector<TubeFrame> frames(c);
    if (c < 2)
        return frames;
    std::vector<core::Vec3> tangents(c);
    for (std::size_t i = 0; i < c; ++i) {
        // Interior points use the chord between both neighbours, the end points their single
        // adjoining segment.
        const core::Vec3 from = points[i == 0 ? 0 : i - 1];
        const core::Vec3 to = points[i + 1 < c ? i + 1 : c - 1];
        tangents[i] = toDouble(core::toFloat3(unitOr(to - from, {0, 0, 1})));
    }
    core::Vec3 normal = perpendicularTo(tangents[0]);
    frames[0] = {core::toFloat3(tangents[0]), core::toFloat3(normal), core::toFloat3(tangents[0].cross(normal).normalized())};
    for (std::size_t i = 1; i < c; ++i) {
        const core::Vec3& prev = tangents[i - 1];
        const core::Vec3& t = tangents[i];
        const core::Vec3 axis = prev.cross(t);
        // Rounding can push the dot product just past 1, where acos would return NaN.
        const double g = std::clamp(prev.dot(t), -1.0, 1.0);
        core::Vec3 n = normal;
        if (axis.length() > 1e-6) {
            const core::Vec3 k = axis.normalized();
            const double theta = std::acos(g);
            // Rodrigues' rotation of the normal about k by theta, the same turn that takes the
            // previous tangent to this one.
            n = normal * std::cos(theta) + k.cross(normal) * std::sin(theta) +
                k * (k.dot(normal) * (1.0 - std::cos(theta)));
            if (n.length() > 1e-6)
                n = n.normalized();
        } else if (g < -0.999) {
            const core::Vec3 p = perpendicularTo(t);
            // On a reversal the cross product vanishes and gives no axis, so the normal is turned
            // by 180 degrees about p, a perpendicular of the tangent.
            n = p * (2.0 * p.dot(normal)) - normal;
            if (n.length() > 1e-6)
                n = n.normalized();
        }
        // Removes any part along the tangent, left by rounding or by a tiny bend that skipped the
        // rotation, so errors do not build up along the line.
        const core::Vec3 tangential = n - t * t.dot(n);
        if (tangential.length() > 1e-6)
            n = tangential.normalized();
        normal = n;
        frames[i] = {core::toFloat3(t), core::toFloat3(n), core::toFloat3(t.cross(n).normalized())};
    }
    return frames;
}

IndexedMesh<TubeVertex> tubeMesh(const NerveCanal& canal, int ringSegments, int samplesPerSpan)
{
    IndexedMesh<TubeVertex> mesh;
    if (ringSegments < 1)
        return mesh;
    ringSegments = std::min(ringSegments, maxTubeRingSegments);
    // A canal of more control points than any editor makes is drawn through an even
    // selection of them, and long lines with fewer samples per span: the ring count
    // stays bounded whatever the canal holds.
    const NerveCanal* drawn = &canal;
    NerveCanal thinned;
    if (canal.pointsMM.size() > NerveCanal::maxPoints) {
        thinned = canal;
        thinned.pointsMM.clear();
        const std::size_t n = canal.pointsMM.size();
        for (std::size_t i = 0; i < NerveCanal::maxPoints; ++i)
            thinned.pointsMM.push_back(canal.pointsMM[i * (n - 1) / (NerveCanal::maxPoints - 1)]);
        drawn = &thinned;
    }
    // Raising the size to 2 before subtracting avoids unsigned wrap-around for an empty canal and
    // a zero divisor below.
    const auto spans = static_cast<int>(std::max<std::size_t>(drawn->pointsMM.size(), 2) - 1);
    samplesPerSpan = std::clamp(samplesPerSpan, 1, std::max(1, maxTubeRings / spans));
    const std::vector<core::Vec3> line = drawn->smoothedPoints(samplesPerSpan);
    if (line.size() < 2)
        return mesh;
    const std::vector<TubeFrame> frames = tubeFrames(line);
    appendShell(line, frames, ringSegments, canal.tubeRadiusMM, {1.0f, 0.635f, 0.302f, 1.0f}, mesh);
    if (canal.safetyMarginMM > 0.05)
        appendShell(line, frames, ringSegments, canal.tubeRadiusMM + canal.safetyMarginMM,
                    {1.0f, 0.635f, 0.302f, 0.16f}, mesh);
    return mesh;
}

} // namespace quor::planning
