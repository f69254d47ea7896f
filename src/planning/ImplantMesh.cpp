// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/ImplantMesh.h"

#include "core/FloatConversions.h"
#include "core/Vec3.h"
#include "planning/MiniscrewProfile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quor::planning {

namespace {

using Mesh = IndexedMesh<ImplantVertex>;
// Builds triangle meshes for implants, miniscrews and a gizmo line, all around the y axis with
// angles running from x toward z. Vertices are appended in a fixed order and triangles refer to
// them by computed index, so changing the order or number of pushes means changing the index
// arithmetic with it. The implant comes as a collar with a hex socket and a threaded body whose
// radius is a function of height and angle. The miniscrew combines a lathed neck and head, a cross
// slot cut into the head's top and a separate shank.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Returns the new vertex's index; light travels in the fourth component beside the normal.
std::uint32_t push(Mesh& mesh, const core::Vec3& position, const core::Vec3& normal, float light = 1.0f)
{
    mesh.vertices.push_back({core::toFloat3(position), 0.0f, core::Float4(core::toFloat3(normal), light)});
    return static_cast<std::uint32_t>(mesh.vertices.size() - 1);
}

void triangle(Mesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

core::Vec3 onRing(double radius, double y, double theta)
{
    return {radius * std::cos(theta), y, radius * std::sin(theta)};
}

std::uint32_t u32(int value)
{
    return static_cast<std::uint32_t>(value);
}

/// Thread height profile of the implant body at phase x in [0, 0.85).
double threadProfile(double x)
{
    // The crest spans the end of one pitch and the start of the next, so the profile joins without
    // a step. One flank drops over 0.068 and the other climbs over 0.425: phase 0.544 gives 0.5.
    if (x < 0.0935 || x > 0.7565)
        return 1.0;
    if (x < 0.1615)
        return 1.0 - (x - 0.0935) / 0.068;
    if (x < 0.3315)
        return 0.0;
    return (x - 0.3315) / 0.425;
}

// The body's radius at any height and angle. Both the ring positions and their finite-difference
// normals in threadedBody come from it, so the shading follows any change made here.
struct BodyShape {
    double apexStart;
    double bottom;
    double radius;

    double at(double y, double theta) const
    {
        const double pitch = 0.85;
        // One full turn shifts the phase by exactly one pitch, which makes the thread a helix that
        // closes at the angle seam. The fmod result keeps the sign of its input, so negative
        // phases are lifted by a pitch; a tiny one can round up to the pitch itself and is reset
        // to 0.
        double x = std::fmod(y - pitch * theta / kTwoPi, pitch);
        if (x < 0)
            x += pitch;
        if (x >= pitch)
            x = 0;
        const double thread = 0.45 * threadProfile(x);
        // The second test also keeps the division below from meeting a zero apex height.
        if (y >= apexStart || apexStart <= bottom)
            return std::max(radius + thread, 0.05);
        const double m = (apexStart - y) / (apexStart - bottom);
        const double core = radius * std::sqrt(std::max(1.0 - m * m, 0.0));
        // Here m runs from 0 at the apex start to 1 at the bottom, and the thread is gone from m =
        // 0.83 on. With radius 2 and m 0.6 the core is 1.6 and a crest reaches 1.726.
        double r = core + std::max(1.0 - 1.2 * m, 0.0) * thread;
        if (m > 0) {
            double nearest = std::numbers::pi;
            for (const double flute : {0.0, kTwoPi / 3.0, 2.0 * kTwoPi / 3.0}) {
                // The remainder gives the shortest way round to the flute, so the groove is
                // continuous across the angle seam. Three grooves deepen with m; at m 0.6 the
                // middle of one takes off 0.27.
                const double d = std::remainder(theta - flute, kTwoPi);
                nearest = std::min(nearest, std::abs(d));
            }
            if (nearest < 0.45) {
                const double q = 1.0 - nearest / 0.45;
                r -= 0.45 * m * q * q;
            }
        }
        // The lower limit keeps a ring from collapsing onto the axis or turning inside out.
        return std::max(r, 0.05);
    }
};

} // namespace

IndexedMesh<GizmoVertex> GizmoVertex::axisLineMesh()
{
    IndexedMesh<GizmoVertex> mesh;
    for (int k = 0; k < 8; ++k) {
        const float theta = static_cast<float>(k) / 8.0f * 6.283185f;
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        mesh.vertices.push_back({{c, -1, s}, 0.0f, {c, 0, s}, 0.0f});
        mesh.vertices.push_back({{c, 1, s}, 0.0f, {c, 0, s}, 0.0f});
    }
    // Even indices are the bottom ring and odd ones the top; the modulo joins the last side to the
    // first. The ends stay open.
    for (std::uint32_t k = 0; k < 8; ++k) {
        const std::uint32_t c = 2 * k;
        const std::uint32_t d = (2 * k + 2) % 16;
        mesh.indices.insert(mesh.indices.end(), {c, c + 1, d, c + 1, d + 1, d});
    }
    return mesh;
}

namespace ImplantMesh {

// The vertex order is fixed: 0 to 71 the outer wall, 72 to 107 the rim, 108 to 113 the hex
// corners, 114 to 137 the socket walls, 138 the floor centre and 139 to 144 its corners. Rings are
// repeated where the normal changes, which keeps the edges sharp.
Mesh collar(double bottomY, double topY, double radius)
{
    Mesh mesh;
    const auto theta = [](int k) { return k / 36.0 * kTwoPi; };
    const auto hexAngle = [](int j) { return j / 6.0 * kTwoPi; };
    const double socket = 0.55 * radius;
    const double floorY = topY - 1.2;
    for (const double y : {bottomY, topY})
        for (int k = 0; k < 36; ++k)
            push(mesh, onRing(radius, y, theta(k)), {std::cos(theta(k)), 0, std::sin(theta(k))});
    for (int k = 0; k < 36; ++k) {
        const int n = (k + 1) % 36;
        triangle(mesh, u32(k), u32(36 + k), u32(n));
        triangle(mesh, u32(n), u32(36 + k), u32(36 + n));
    }
    for (int k = 0; k < 36; ++k)
        push(mesh, onRing(radius, topY, theta(k)), {0, 1, 0});
    for (int j = 0; j < 6; ++j)
        push(mesh, onRing(socket, topY, hexAngle(j)), {0, 1, 0});
    for (int j = 0; j < 6; ++j)
        for (int g = 0; g < 6; ++g) {
            // Six rim steps face one hex side. The first five fan out from corner j, and the sixth
            // adds a second triangle to move on to the next corner.
            const int m = 6 * j + g;
            const int nextCorner = 108 + (j + 1) % 6;
            if (g < 5) {
                triangle(mesh, u32(72 + m), u32(72 + m + 1), u32(108 + j));
            } else {
                triangle(mesh, u32(72 + m), u32(72 + (m + 1) % 36), u32(nextCorner));
                triangle(mesh, u32(72 + m), u32(nextCorner), u32(108 + j));
            }
        }
    for (int j = 0; j < 6; ++j) {
        const double phi1 = hexAngle(j);
        const double phi2 = hexAngle((j + 1) % 6);
        const double mid = (j + 0.5) / 6.0 * kTwoPi;
        const core::Vec3 inward{-std::cos(mid), 0, -std::sin(mid)};
        const std::uint32_t k = push(mesh, onRing(socket, topY, phi1), inward);
        push(mesh, onRing(socket, topY, phi2), inward);
        push(mesh, onRing(socket, floorY, phi1), inward);
        push(mesh, onRing(socket, floorY, phi2), inward);
        triangle(mesh, k, k + 1, k + 2);
        triangle(mesh, k + 1, k + 3, k + 2);
    }
    push(mesh, {0, floorY, 0}, {0, 1, 0});
    for (int j = 0; j < 6; ++j)
        push(mesh, onRing(socket, floorY, hexAngle(j)), {0, 1, 0});
    for (int j = 0; j < 6; ++j)
        triangle(mesh, 138, u32(139 + j), u32(139 + (j + 1) % 6));
    return mesh;
}

Mesh threadedBody(double topY, double apexStartY, double bottomY, double radius)
{
    Mesh mesh;
    if (!std::isfinite(topY) || !std::isfinite(apexStartY) || !std::isfinite(bottomY) || !std::isfinite(radius))
        return mesh;
    // The last ring stops just above the bottom, where a single tip vertex closes the body.
    const double last = bottomY + 0.04;
    std::vector<double> rings;
    if (topY <= last) {
        rings.push_back(last);
    } else {
        // Rings by index, never by repeated subtraction (which stops moving y on a long
        // body), and never more than maxBodyRings: a longer body gets wider steps.
        const double span = topY - last;
        const double step = std::max(0.08, span / (maxBodyRings - 1));
        // Rounding up keeps the indexed rings above the last one. A span of 9.96 at step 0.08 is
        // 124.5 steps, so 125 rings and then the last.
        const auto count = static_cast<int>(std::min(std::ceil(span / step), double(maxBodyRings - 1)));
        for (int i = 0; i < count; ++i)
            rings.push_back(topY - i * step);
        rings.push_back(last);
    }
    const BodyShape shape{apexStartY, bottomY, radius};
    for (const double y : rings)
        for (int j = 0; j < 36; ++j) {
            const double theta = j / 36.0 * kTwoPi;
            const double r = shape.at(y, theta);
            const double rTheta = (shape.at(y, theta + 0.001) - shape.at(y, theta - 0.001)) / 0.002;
            const double rY = (shape.at(y + 0.001, theta) - shape.at(y - 0.001, theta)) / 0.002;
            const double c = std::cos(theta);
            const double s = std::sin(theta);
            // This is the cross product of the surface's height and angle derivatives, so it
            // points outward and tilts with the thread and flutes.
            core::Vec3 normal{r * c + rTheta * s, -r * rY, r * s - rTheta * c};
            const double len = normal.length();
            normal = len > 1e-9 ? normal / len : core::Vec3{c, 0, s};
            push(mesh, onRing(r, y, theta), normal);
        }
    const auto ringCount = static_cast<std::uint32_t>(rings.size());
    for (std::uint32_t i = 0; i + 1 < ringCount; ++i)
        for (std::uint32_t j = 0; j < 36; ++j) {
            const std::uint32_t n = (j + 1) % 36;
            triangle(mesh, 36 * i + j, 36 * (i + 1) + j, 36 * i + n);
            triangle(mesh, 36 * i + n, 36 * (i + 1) + j, 36 * (i + 1) + n);
        }
    const std::uint32_t tip = push(mesh, {0, bottomY, 0}, {0, -1, 0});
    const std::uint32_t lastRing = 36 * (ringCount - 1);
    for (std::uint32_t j = 0; j < 36; ++j)
        triangle(mesh, lastRing + j, lastRing + (j + 1) % 36, tip);
    return mesh;
}

// Vertex 0 is the tip, and ring i starts at 36 * (i - 1) + 1. The division and the cap indices
// rely on a ring count of at least 1.
Mesh miniscrewShank(double lower, double upper, double radius, double apexHeight)
{
    Mesh mesh;
    const int n = MiniscrewProfile::ringCount(lower, upper, radius);
    const double step = (upper - lower) / n;
    const auto point = [&](double y, double theta) {
        return onRing(MiniscrewProfile::threadRadius(y, theta, lower, upper, radius, apexHeight), y, theta);
    };
    push(mesh, {0, lower, 0}, {0, -1, 0});
    for (int i = 1; i <= n; ++i) {
        // The top ring takes upper itself, so rounding in the steps cannot leave it off the neck's
        // height.
        const double y = i == n ? upper : lower + i * step;
        for (int j = 1; j <= 36; ++j) {
            const double theta = (j - 1) * 10.0 * std::numbers::pi / 180.0;
            const core::Vec3 around = point(y, theta + 0.01) - point(y, theta - 0.01);
            // The upper sample is held at the top so the profile is not read beyond the shank; the
            // lower one stays above the tip because y is at least one step up.
            const core::Vec3 along = point(std::min(y + 0.2 * step, upper), theta) - point(y - 0.2 * step, theta);
            push(mesh, point(y, theta), along.cross(around).normalized());
        }
    }
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= 36; ++j) {
            const std::uint32_t x = u32(36 * (i - 1) + j);
            const std::uint32_t w = u32(36 * (i - 1) + 1 + j % 36);
            if (i == 1) {
                triangle(mesh, 0, x, w);
            } else {
                triangle(mesh, x - 36, x, w - 36);
                triangle(mesh, w - 36, x, w);
            }
        }
    const std::uint32_t cap = push(mesh, {0, upper, 0}, {0, 1, 0});
    for (int j = 1; j <= 36; ++j)
        triangle(mesh, cap, u32(36 * (n - 1) + 1 + j % 36), u32(36 * (n - 1) + j));
    return mesh;
}

void crossSlot(int count, double lower, double upper, double radius, Mesh& mesh)
{
    const double floorY = upper - 0.65 * (upper - lower);
    const double arm = 0.78 * radius;
    // The factor is the tangent of 15 degrees, so the arm's outer corners fall exactly on outline
    // points when count is 72.
    const double halfWidth = arm * 0.2679491924311227;
    const auto outline = [&](int k) {
        const double theta = static_cast<double>(k) / count * kTwoPi;
        const double c = std::abs(std::cos(theta));
        const double s = std::abs(std::sin(theta));
        // A ray leaves the cross where its larger coordinate reaches the arm length or its smaller
        // one the half width, whichever comes first. For radius 1 that is 0.78 along an arm and
        // about 0.296 at 45 degrees. On an axis the smaller one can be 0, hence the test.
        double reach = arm / std::max(c, s);
        if (std::min(c, s) > 0)
            reach = std::min(reach, halfWidth / std::min(c, s));
        return reach;
    };
    for (int k = 0; k < count; ++k) {
        const int next = (k + 1) % count;
        const double t0 = static_cast<double>(k) / count * kTwoPi;
        const double t1 = static_cast<double>(next) / count * kTwoPi;
        const core::Vec3 rim0 = onRing(radius, upper, t0);
        const core::Vec3 rim1 = onRing(radius, upper, t1);
        const core::Vec3 out0 = onRing(outline(k), upper, t0);
        const core::Vec3 out1 = onRing(outline(next), upper, t1);
        const core::Vec3 floor0 = onRing(0.24 * outline(k), floorY, t0);
        const core::Vec3 floor1 = onRing(0.24 * outline(next), floorY, t1);
        const core::Vec3 up{0, 1, 0};
        const core::Vec3 wall = (floor0 - out0).cross(out1 - out0).normalized();
        // Each step adds eleven vertices of its own: a rim quad, a sloping wall quad and a floor
        // triangle. Indices are relative to o, so the slot can be appended to a mesh that already
        // holds geometry.
        const std::uint32_t o = push(mesh, rim0, up);
        push(mesh, out0, up);
        push(mesh, out1, up);
        push(mesh, rim1, up);
        push(mesh, out0, wall);
        push(mesh, floor0, wall, 0.23f);
        push(mesh, floor1, wall, 0.23f);
        push(mesh, out1, wall);
        push(mesh, floor0, up, 0.23f);
        push(mesh, {0, floorY, 0}, up, 0.23f);
        push(mesh, floor1, up, 0.23f);
        triangle(mesh, o, o + 1, o + 2);
        triangle(mesh, o, o + 2, o + 3);
        triangle(mesh, o + 4, o + 5, o + 6);
        triangle(mesh, o + 4, o + 6, o + 7);
        triangle(mesh, o + 8, o + 9, o + 10);
    }
}

MiniscrewMeshes miniscrewBody(double diameter, double length)
{
    const auto parts = MiniscrewProfile::parts(diameter, length);
    MiniscrewMeshes meshes;
    Mesh& head = meshes.headAndNeck;
    for (int p = 1; p <= 2; ++p) {
        const MiniscrewProfile::Part& part = parts[static_cast<std::size_t>(p)];
        const bool neck = p == 1;
        const int steps = neck ? 36 : 72;
        // The outline starts on the axis, which closes the bottom with a disc. Only the neck gets
        // a top disc; the head's top is left to crossSlot.
        std::vector<std::pair<double, double>> outlinePoints{
            {part.lower, 0}, {part.lower, part.radius}, {part.upper, part.radius}};
        if (neck)
            outlinePoints.emplace_back(part.upper, 0);
        for (std::size_t segment = 0; segment + 1 < outlinePoints.size(); ++segment) {
            const auto [y0, r0] = outlinePoints[segment];
            const auto [y1, r1] = outlinePoints[segment + 1];
            const auto base = static_cast<std::uint32_t>(head.vertices.size());
            for (int j = 0; j < steps; ++j) {
                const double theta = static_cast<double>(j) / steps * kTwoPi;
                // This is the outline segment turned by a right angle: a bottom disc gives
                // straight down, an upright side gives straight outward.
                const core::Vec3 normal =
                    core::Vec3{(y1 - y0) * std::cos(theta), r0 - r1, (y1 - y0) * std::sin(theta)}.normalized();
                push(head, onRing(r0, y0, theta), normal);
                push(head, onRing(r1, y1, theta), normal);
            }
            for (int j = 0; j < steps; ++j) {
                const std::uint32_t a = base + u32(2 * j);
                const std::uint32_t u = base + u32(2 * ((j + 1) % steps));
                triangle(head, a, a + 1, u);
                triangle(head, u, a + 1, u + 1);
            }
        }
    }
    // The count matches the head's 72 steps, so the slot's rim meets the side wall point for
    // point.
    crossSlot(72, parts[2].lower, parts[2].upper, parts[2].radius, head);
    meshes.shank = miniscrewShank(parts[0].lower, parts[0].upper, parts[0].radius, parts[0].apexHeight);
    return meshes;
}

} // namespace ImplantMesh

} // namespace quor::planning
