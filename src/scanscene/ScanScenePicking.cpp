// SPDX-License-Identifier: LicenseRef-Quor
#include "scanscene/ScanScenePicking.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::scanscene {

namespace {

// Finds what a ray from the pointer meets. hitTestModels searches the meshes through cached
// triangle indices and then the markers that share the models' category, while hitTestNodes
// searches overlay nodes by category and returns a group name. Every test reports its hit as a
// multiple of the direction vector as passed in, whatever that vector's length, so results from
// meshes, spheres, lines and labels compare directly and the smallest wins.
bool kept(Float3 world, const std::optional<std::pair<Float3, Float3>>& clip)
{
    return !clip || (world - clip->first).dot(clip->second) >= 0.0f;
}

/// The entry of the ray into a sphere, or its exit when it starts inside.
std::optional<float> raySphere(Float3 origin, Float3 direction, Float3 centre, float radius)
{
    const Float3 oc = origin - centre;
    const float a = direction.dot(direction);
    const float b = oc.dot(direction);
    const float c = oc.dot(oc) - radius * radius;
    // Half-b form of the quadratic. From 10 away, aimed at the centre of a sphere of radius 2 with
    // a unit direction: b = -10, c = 96, disc = 4, so the roots are 8 and 12.
    const float disc = b * b - a * c;
    // Written as a negation so that a NaN direction is turned away along with a zero one.
    if (!(a > 0.0f) || disc < 0.0f)
        return std::nullopt;
    const float root = std::sqrt(disc);
    for (const float t : {(-b - root) / a, (-b + root) / a})
        if (t > 0.0f)
            return t;
    return std::nullopt;
}

/// Where the ray passes within `radius` of the segment ab (the closest approach), or nothing.
std::optional<float> raySegment(Float3 origin, Float3 direction, Float3 a, Float3 b, float radius)
{
    const Float3 d = direction.normalized();
    const Float3 e = b - a;
    const Float3 w = origin - a;
    const float ee = e.dot(e), de = d.dot(e), dw = d.dot(w), ew = e.dot(w);
    const float denominator = ee - de * de;
    // The denominator nears zero when the ray runs parallel to the segment or a equals b; any s
    // serves then, and 0 picks the end a.
    float s = denominator > 1e-12f ? std::clamp((ew - de * dw) / denominator, 0.0f, 1.0f) : 0.0f;
    float t = de * s - dw;
    // The closest approach lies behind the origin, so the ray is held at its start and s is found
    // again for that point.
    if (t < 0.0f) {
        t = 0.0f;
        s = ee > 0.0f ? std::clamp(ew / ee, 0.0f, 1.0f) : 0.0f;
    }
    const Float3 between = (origin + d * t) - (a + e * s);
    if (between.length() > radius)
        return std::nullopt;
    // `t` was measured along the normalized direction; dividing by the length brings it back to
    // the caller's scale.
    return t / direction.length();
}

/// The ray through a label facing the camera: within the text's quad.
std::optional<float> rayLabel(Float3 origin, Float3 direction, const render::ScanSceneOverlay& overlay,
                              const ScanCamera& camera)
{
    const render::ScanLabelLayout layout = render::scanLabelLayout(overlay);
    // Meets the plane through the label's anchor that is square to the ray.
    const float depth = (overlay.a - origin).dot(direction) / direction.dot(direction);
    if (!(depth > 0.0f))
        return std::nullopt;
    const Float3 offset = origin + direction * depth - overlay.a;
    // Measured along the camera's axes and shifted by the baseline, so that 0 to width and 0 to
    // height span the text.
    const float x = offset.dot(camera.right) + layout.baselineX;
    const float y = offset.dot(camera.up) + layout.baselineY;
    if (x < 0.0f || y < 0.0f || x > layout.width || y > layout.height)
        return std::nullopt;
    return depth;
}

std::optional<float> rayNode(Float3 origin, Float3 direction, const render::ScanSceneOverlay& o, const ScanCamera& camera)
{
    switch (o.shape) {
    case render::ScanOverlayShape::sphere: return raySphere(origin, direction, o.a, o.size);
    case render::ScanOverlayShape::segment: return raySegment(origin, direction, o.a, o.b, o.size);
    case render::ScanOverlayShape::label: return rayLabel(origin, direction, o, camera);
    }
    return std::nullopt;
}

// A negative determinant of the upper 3x3 part means the placement flips the triangles' winding.
bool mirrors(const scans::Float4x4& m)
{
    const float det = m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1))
        - m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0))
        + m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
    return det < 0.0f;
}

} // namespace

const scans::ScanTriangleIndex& ScanModelIndexCache::indexFor(const scans::LoadedScanModel& model)
{
    if (model.surfaceIndex)
        return *model.surfaceIndex;
    Entry& entry = m_entries[model.id];
    // The index is rebuilt when the vertex buffer's address or size differs from the one it was
    // built from.
    if (!entry.index || entry.source != model.mesh->vertices.data() || entry.count != model.mesh->vertices.size()) {
        entry.source = model.mesh->vertices.data();
        entry.count = model.mesh->vertices.size();
        // Built with the identity, in the model's own frame, so moving the model does not cost a
        // rebuild.
        entry.index = std::make_shared<const scans::ScanTriangleIndex>(*model.mesh, scans::Float4x4::identity());
    }
    return *entry.index;
}

std::optional<ScanHit> hitTestModels(const std::vector<scans::LoadedScanModel>& models,
                                     const std::vector<ScanSceneNode>& nodes, Float3 origin, Float3 direction,
                                     const std::optional<std::pair<Float3, Float3>>& clip, const ScanCamera& camera,
                                     ScanModelIndexCache& cache)
{
    std::optional<ScanHit> best;
    for (const auto& model : models) {
        if (!model.isVisible)
            continue;
        // A transform without an inverse cannot take the ray into the model's frame, so the model
        // is passed over.
        const std::optional<scans::Float4x4> inverse = model.transform.inverted();
        if (!inverse)
            continue;
        // The ray in the model's own frame: its parameter stays that of the world ray.
        const Float3 o = scans::transformPoint(origin, *inverse);
        // The zero w keeps the translation out, and the result must not be normalized. For a model
        // scaled by 2, a unit direction becomes 0.5 long, and t = 10 means 5 local units, still 10
        // in the world.
        const Float3 d = (*inverse * scans::Float4(direction, 0.0f)).xyz();
        const bool mirrored = mirrors(model.transform);
        const auto hit = cache.indexFor(model).firstHit(o, d, [&](const scans::ScanTriangleIndex::RayHit& h) {
            if (best && h.t >= best->t)
                return false;
            // A mirrored placement swaps front and back, hence the comparison. With a section
            // plane on, both sides count, as long as the point is on the kept side.
            if (!clip)
                return h.frontFacing != mirrored; // seen from behind: not hit, as a face culled
            return kept(scans::transformPoint(h.point, model.transform), clip);
        });
        if (hit && (!best || hit->t < best->t))
            best = ScanHit{model.id, scans::transformPoint(hit->point, model.transform), hit->point, hit->t};
    }
    // Markers that keep the models' category (the registration points) stand in front of them.
    for (const auto& node : nodes) {
        if (!(node.categoryMask & ScanCategory::model))
            continue;
        const auto t = rayNode(origin, direction, node.overlay, camera);
        if (!t || (best && *t >= best->t) || !kept(origin + direction * *t, clip))
            continue;
        // An empty model id tells the caller that a marker was hit and not a surface. At equal
        // distance the earlier hit stays.
        best = ScanHit{std::nullopt, origin + direction * *t, {}, *t};
    }
    return best;
}

// Neither the section plane nor the models in front are considered here; a node matches when it
// shares at least one bit with the mask.
std::optional<std::string> hitTestNodes(const std::vector<ScanSceneNode>& nodes, std::uint32_t categoryMask,
                                        Float3 origin, Float3 direction, const ScanCamera& camera)
{
    std::optional<std::string> group;
    float nearest = std::numeric_limits<float>::max();
    for (const auto& node : nodes) {
        if (!(node.categoryMask & categoryMask))
            continue;
        const auto t = rayNode(origin, direction, node.overlay, camera);
        if (t && *t < nearest) {
            nearest = *t;
            group = node.group;
        }
    }
    return group;
}

} // namespace quor::scanscene
