// SPDX-License-Identifier: LicenseRef-Quor
#include "render/ImplantMesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quor::render {

namespace {

// Builds triangle meshes from formulas: collar, threaded body, miniscrew and axis tube. Points are
// computed in double around local y and narrowed to float when stored. Collar and body place
// closed rings of kSegments vertices, which stitchRings joins into side walls, so each ring has to
// be complete and the rings contiguous in the vertex list. miniscrewMesh only derives heights and
// radii and leaves the geometry to the other two builders. Indices count from each mesh's own
// first vertex.
constexpr int kSegments = 36;
constexpr double kThreadPitchMM = 0.85;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Normalizes the normal here, so callers may pass any non-zero direction; the body passes one
// tilted along y that is longer than 1.
ImplantVertex vertex(double x, double y, double z, Float3 normal, float light)
{
    ImplantVertex v;
    v.position = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    v.normalAndLight = Float4(normal.normalized(), light);
    return v;
}

// Steps are 10 degrees, so segment 9 lies at 90 degrees. The product is already a double, so the
// division does not truncate.
double angleOf(int segment)
{
    return kTwoPi * segment / kSegments;
}

// Joins consecutive rings of kSegments vertices (closed around) into triangles.
void stitchRings(std::vector<std::uint32_t>& indices, std::uint32_t first, std::uint32_t rings)
{
    const auto n = static_cast<std::uint32_t>(kSegments);
    // Writing the bound as r + 1 < rings keeps zero or one ring from wrapping the unsigned count;
    // both add nothing. Each pair of rings adds 72 triangles, 216 indices.
    for (std::uint32_t r = 0; r + 1 < rings; ++r)
        for (std::uint32_t j = 0; j < n; ++j) {
            // The last segment joins back to the first, 35 to 0, so the seam needs no duplicate
            // vertices.
            const std::uint32_t jn = (j + 1) % n;
            const std::uint32_t a = first + r * n + j;
            const std::uint32_t b = first + (r + 1) * n + j;
            const std::uint32_t an = first + r * n + jn;
            const std::uint32_t bn = first + (r + 1) * n + jn;
            indices.insert(indices.end(), {a, an, b, an, bn, b});
        }
}

} // namespace

IndexedMesh<ImplantVertex> implantCollarMesh(double bottomY, double topY, double radius)
{
    IndexedMesh<ImplantVertex> mesh;
    for (double y : {bottomY, topY})
        for (int j = 0; j < kSegments; ++j) {
            const double a = angleOf(j);
            const Float3 n{static_cast<float>(std::cos(a)), 0.0f, static_cast<float>(std::sin(a))};
            mesh.vertices.push_back(vertex(radius * std::cos(a), y, radius * std::sin(a), n, 1.0f));
        }
    stitchRings(mesh.indices, 0, 2);

    // Cap: outer ring, the inner hexagon of the socket and its darker floor centre.
    const Float3 up{0, 1, 0};
    // The cap repeats the top ring's positions because its normals point up while the side's point
    // outward; sharing vertices would smear the light over the rim. The side takes vertices 0 to
    // 71, so outer is 72, inner 108 and centre 114.
    const auto outer = static_cast<std::uint32_t>(mesh.vertices.size());
    for (int j = 0; j < kSegments; ++j) {
        const double a = angleOf(j);
        mesh.vertices.push_back(vertex(radius * std::cos(a), topY, radius * std::sin(a), up, 1.0f));
    }
    const auto inner = static_cast<std::uint32_t>(mesh.vertices.size());
    for (int k = 0; k < 6; ++k) {
        const double a = kTwoPi * k / 6.0;
        mesh.vertices.push_back(vertex(0.55 * radius * std::cos(a), topY, 0.55 * radius * std::sin(a), up, 0.8f));
    }
    const auto centre = static_cast<std::uint32_t>(mesh.vertices.size());
    // The centre lies at the same height as the rim, so the socket is only shading: light falls
    // from 0.8 at the corners to 0.45 here.
    mesh.vertices.push_back(vertex(0, topY, 0, up, 0.45f));
    // Six rim segments face each hexagon side. kSegments must stay a multiple of 6, or hexagon
    // corners no longer line up with rim vertices.
    const std::uint32_t perSide = kSegments / 6;
    for (std::uint32_t k = 0; k < 6; ++k) {
        const std::uint32_t hex = inner + k;
        const std::uint32_t hexNext = inner + (k + 1) % 6;
        // Each corner fans out to its own six segments, then one triangle bridges to the next
        // corner and one fills the socket floor. For k = 1 the fan covers rim vertices 6 to 12 and
        // the bridge ends at 12, the 120 degree direction of corner 2; for k = 5 the modulo brings
        // 36 back to 0.
        for (std::uint32_t j = k * perSide; j < (k + 1) * perSide; ++j)
            mesh.indices.insert(mesh.indices.end(), {outer + j, hex, outer + (j + 1) % kSegments});
        mesh.indices.insert(mesh.indices.end(), {hex, hexNext, outer + ((k + 1) * perSide) % kSegments});
        mesh.indices.insert(mesh.indices.end(), {hex, centre, hexNext});
    }
    return mesh;
}

IndexedMesh<ImplantVertex> implantBodyMesh(double topY, double apicalStartY, double apexY, double radius)
{
    IndexedMesh<ImplantVertex> mesh;
    const double height = std::max(topY - apexY, 0.0);
    const double ringStep = kThreadPitchMM / 8.0;
    // Eight rings per pitch resolve the thread's profile. A height of 10 mm gives ceil(94.1) + 1 =
    // 96 rings. The minimum of 2 keeps rings - 1 from being zero below, even when the height was
    // clamped to 0.
    const int rings = std::max(2, static_cast<int>(std::ceil(height / ringStep)) + 1);
    const double threadDepth = 0.12 * radius;
    const double apexRadius = 0.45 * radius;
    for (int r = 0; r < rings; ++r) {
        const double y = topY - height * r / (rings - 1);
        double core = radius - threadDepth;
        bool apical = y < apicalStartY;
        // The core shrinks linearly to 0.45 of the radius at the apex: with radius 2 it goes from
        // 1.76 to 0.9 and is 1.33 halfway. The test also keeps the divisor positive.
        if (apical && apicalStartY > apexY)
            core = apexRadius + (core - apexRadius) * (y - apexY) / (apicalStartY - apexY);
        for (int j = 0; j < kSegments; ++j) {
            const double a = angleOf(j);
            // A helix: the thread crest passes once per pitch, shifted with the angle.
            const double phase = std::fmod((y + a / kTwoPi * kThreadPitchMM) / kThreadPitchMM + 1000.0, 1.0);
            // A triangle wave: phase 0 gives 0, 0.25 gives 0.5, and 0.5 gives the full crest of 1.
            double crest = 1.0 - std::abs(phase * 2.0 - 1.0);
            if (apical) {
                // Three flutes 120 degrees apart cut the thread away.
                const double flute = std::cos(3.0 * a);
                // At 10 degree steps this catches three columns per flute, such as 350, 0 and 10
                // degrees: cos(30) is 0.87, while cos(60) at 20 degrees is already 0.5.
                if (flute > 0.7)
                    crest = 0.0;
            }
            const double rho = core + threadDepth * crest;
            const double slope = (phase < 0.5 ? 1.0 : -1.0) * threadDepth * 2.0 / kThreadPitchMM;
            const Float3 n{static_cast<float>(std::cos(a)), static_cast<float>(slope * 0.6),
                           static_cast<float>(std::sin(a))};
            mesh.vertices.push_back(
                vertex(rho * std::cos(a), y, rho * std::sin(a), n, static_cast<float>(0.75 + 0.25 * crest)));
        }
    }
    stitchRings(mesh.indices, 0, static_cast<std::uint32_t>(rings));
    const auto tip = static_cast<std::uint32_t>(mesh.vertices.size());
    // A fan to one centre vertex closes the last ring, which already lies at the apex height when
    // topY is above apexY.
    mesh.vertices.push_back(vertex(0, apexY, 0, {0, -1, 0}, 0.8f));
    const auto lastRing = static_cast<std::uint32_t>((rings - 1) * kSegments);
    for (std::uint32_t j = 0; j < kSegments; ++j)
        mesh.indices.insert(mesh.indices.end(), {lastRing + j, lastRing + (j + 1) % kSegments, tip});
    return mesh;
}

MiniscrewMesh miniscrewMesh(double diameter, double length)
{
    const double half = length / 2.0;
    const double radius = diameter / 2.0;
    // The head is 2 mm high but at most a third of the length. A 9 mm screw of diameter 1.6 has
    // its head from 2.5 to 4.5 with radius 1.08, and a shank from 2.5 down to -4.5 that starts to
    // taper at -1.7.
    const double head = std::min(2.0, length / 3.0);
    MiniscrewMesh mesh;
    mesh.collar = implantCollarMesh(half - head, half, radius * 1.35);
    mesh.body = implantBodyMesh(half - head, -half + 0.4 * (length - head), -half, radius);
    return mesh;
}

IndexedMesh<GizmoVertex> gizmoAxisTubeMesh()
{
    IndexedMesh<GizmoVertex> mesh;
    // Each side adds a bottom vertex at an even index and a top one at the next odd index; the
    // ends stay open.
    for (int k = 0; k < 8; ++k) {
        const double theta = k * kTwoPi / 8.0;
        const auto c = static_cast<float>(std::cos(theta));
        const auto s = static_cast<float>(std::sin(theta));
        mesh.vertices.push_back({{c, -1.0f, s}, 0.0f, {c, 0.0f, s}, 0.0f});
        mesh.vertices.push_back({{c, 1.0f, s}, 0.0f, {c, 0.0f, s}, 0.0f});
    }
    for (std::uint32_t k = 0; k < 8; ++k) {
        // Index of the next side's bottom vertex; for the last side, 16 wraps to 0.
        const std::uint32_t n = (2 * k + 2) % 16;
        mesh.indices.insert(mesh.indices.end(), {2 * k, 2 * k + 1, n, 2 * k + 1, n + 1, n});
    }
    return mesh;
}

} // namespace quor::render
