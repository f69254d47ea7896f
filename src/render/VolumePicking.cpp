// SPDX-License-Identifier: LicenseRef-Quor
#include "render/VolumePicking.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::render::VolumePicking {

using planning::DentalImplant;

namespace {

Float3 toFloat(const core::Vec3& v)
{
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

Float2 projectToPixel(const GizmoCameraSnapshot& s, Float3 p)
{
    const Float3 rel = p - s.cameraPos;
    const float r = rel.dot(s.cameraRight);
    const float u = rel.dot(s.cameraUp);
    return {s.viewWidthPx * ((r / s.halfWidth - s.panX + 1.0f) / 2.0f),
            s.viewHeightPx * ((s.panY - u / s.halfHeight + 1.0f) / 2.0f)};
}

Float3 transformPoint(const Float4x4& m, Float3 p)
{
    const Float4 r = m * Float4(p, 1.0f);
    return r.xyz() / std::max(std::abs(r.w), 1e-8f);
}

} // namespace

PickRay pickRay(const GizmoCameraSnapshot& s, Float2 position)
{
    const Float3 origin = s.cameraPos + s.cameraRight * (s.halfWidth * (position.x + s.panX)) +
                          s.cameraUp * (s.halfHeight * (position.y + s.panY));
    return {origin, s.cameraForward.normalized()};
}

std::optional<std::size_t> pickImplant(const GizmoCameraSnapshot& s, const std::vector<DentalImplant>& implants,
                                       Float2 position)
{
    const Float2 q{(position.x + 1.0f) / 2.0f * s.viewWidthPx, (1.0f - position.y) / 2.0f * s.viewHeightPx};
    std::optional<std::size_t> best;
    float bestDepth = 0.0f;
    for (std::size_t i = 0; i < implants.size(); ++i) {
        const DentalImplant& implant = implants[i];
        const Float3 centre = toFloat(implant.centerMM);
        const Float3 halfAxis = toFloat(implant.axisDirection) * static_cast<float>(implant.length / 2.0);
        const float d = distanceToSegment(q, projectToPixel(s, centre + halfAxis), projectToPixel(s, centre - halfAxis));
        const float depth = (centre - s.cameraPos).dot(s.cameraForward);
        if (!(d <= static_cast<float>(implant.diameter / 2.0) / s.pixelToMM))
            continue;
        if (!best || depth < bestDepth) {
            best = i;
            bestDepth = depth;
        }
    }
    return best;
}

std::optional<Float3> pickScanPoint(const std::vector<IOSContourModel>& models, const PickRay& ray)
{
    std::optional<MeshHit> best;
    for (const IOSContourModel& model : models) {
        const auto hit = rayHitsMesh(*model.mesh, ray.origin, ray.direction, model.transform);
        if (hit && (!best || hit->distance < best->distance))
            best = hit;
    }
    if (!best)
        return std::nullopt;
    return best->point;
}

std::optional<MeshHit> rayHitsMesh(const ScanMesh& mesh, Float3 origin, Float3 direction, const Float4x4& transform)
{
    const auto inverse = transform.inverted();
    if (!inverse)
        return std::nullopt;
    const Float3 dir = (*inverse * Float4(direction, 0.0f)).xyz();
    if (dir.lengthSquared() <= 1e-12f)
        return std::nullopt;
    const Float3 o = transformPoint(*inverse, origin);
    if (!rayHitsBox(o, dir, mesh.bounds.minimum, mesh.bounds.maximum))
        return std::nullopt;

    std::optional<MeshHit> best;
    const std::size_t vertexCount = mesh.vertices.size();
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const std::uint32_t ia = mesh.indices[i];
        const std::uint32_t ib = mesh.indices[i + 1];
        const std::uint32_t ic = mesh.indices[i + 2];
        if (ia >= vertexCount || ib >= vertexCount || ic >= vertexCount)
            continue;
        const Float3 a = mesh.vertices[ia];
        const Float3 e1 = mesh.vertices[ib] - a;
        const Float3 e2 = mesh.vertices[ic] - a;
        const Float3 p = dir.cross(e2);
        const float det = e1.dot(p);
        if (std::abs(det) <= 1e-8f)
            continue;
        const Float3 sv = o - a;
        const float u = sv.dot(p) / det;
        if (u < 0.0f || u > 1.0f)
            continue;
        const Float3 q = sv.cross(e1);
        const float v = dir.dot(q) / det;
        if (v < 0.0f || u + v > 1.0f)
            continue;
        const float t = e2.dot(q) / det;
        if (t < 0.0f)
            continue;
        const Float3 world = transformPoint(transform, o + dir * t);
        const float distance = (world - origin).dot(direction);
        if (distance >= 0.0f && (!best || distance < best->distance))
            best = MeshHit{world, distance};
    }
    return best;
}

bool rayHitsBox(Float3 origin, Float3 direction, Float3 boxMin, Float3 boxMax)
{
    float tMin = -3.4028235e38f;
    float tMax = 3.4028235e38f;
    for (int axis = 0; axis < 3; ++axis) {
        const float o = origin[axis];
        const float d = direction[axis];
        const float lo = boxMin[axis];
        const float hi = boxMax[axis];
        if (std::abs(d) < 1e-8f) {
            if (o < lo || o > hi)
                return false;
            continue;
        }
        float t0 = (lo - o) / d;
        float t1 = (hi - o) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        tMin = std::max(tMin, t0);
        tMax = std::min(tMax, t1);
        if (tMin > tMax)
            return false;
    }
    return tMax >= 0.0f;
}

float distanceToSegment(Float2 point, Float2 start, Float2 end)
{
    const Float2 d = end - start;
    const float lengthSquared = d.dot(d);
    if (lengthSquared <= 0.000001f)
        return (point - start).length();
    const float t = std::clamp((point - start).dot(d) / lengthSquared, 0.0f, 1.0f);
    return (point - (start + d * t)).length();
}

std::optional<Float3> pointFromDepth(const VolumeRaymarchUniforms& u, Float2 position, float depth)
{
    if (!(depth >= 0.0f && depth < 1.0f) || !(u.depthScale > 0.0f))
        return std::nullopt;
    const float t = depth / u.depthScale;
    return u.cameraPosMM + u.cameraRightMM * (position.x + u.panX) + u.cameraUpMM * (position.y + u.panY) +
           u.cameraForwardMM.normalized() * t;
}

bool isClippedAway(Float3 p, bool clipEnabled, Float3 clipOriginMM, Float3 clipNormalMM, std::int32_t cutaway,
                   std::optional<Float3> physicalSizeMM)
{
    const float normalLength = clipNormalMM.length();
    if (clipEnabled && normalLength > 0.000001f && (p - clipOriginMM).dot(clipNormalMM / normalLength) > 0.0f)
        return true;
    if (cutaway < 1 || cutaway > 4 || !physicalSizeMM)
        return false;
    const Float3 c = *physicalSizeMM / 2.0f;
    const float sx = (cutaway == 1 || cutaway == 4) ? 1.0f : -1.0f;
    const float sy = (cutaway == 1 || cutaway == 2) ? 1.0f : -1.0f;
    return (p.x - c.x) * sx > 0.0f && (p.y - c.y) * sy > 0.0f;
}

} // namespace quor::render::VolumePicking
