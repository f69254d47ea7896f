// SPDX-License-Identifier: LicenseRef-Quor
// A bounding-volume hierarchy over one scan model's triangles placed in the scene: the closest
// surface point or the distance within a search radius, and how far the surface reaches beyond
// a point along a direction. Qt-free; built once per pose, then read from any number of threads.
#pragma once

#include "scans/ScanMesh.h"
#include "scans/ScanWideTree.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quor::scans {

/// The IEEE successor of `value` (-0 counts as +0, so 0 gives the smallest subnormal);
/// +infinity and NaN come back unchanged. Radius queries answer "nothing within r" with it.
float nextFloatAbove(float value);

class ScanTriangleIndex {
public:
    struct Triangle {
        Float3 a, b, c; ///< corners in world space, in the mesh's winding
        Float3 minimum, maximum;
        Float3 centroid;
    };
    struct Node {
        Float3 minimum, maximum; ///< encloses every triangle box below the node
        std::int64_t left = -1, right = -1;
        std::int64_t start = 0; ///< first position of the node's run in `order`
        std::int64_t count = 0; ///< triangles of a leaf (1 to 12); 0 in an inner node
    };

    ScanTriangleIndex() = default;
    /// Every vertex put through `transform`; triples with an index out of range or a cross
    /// product of squared length at most 1e-12 are left out, as are trailing indices.
    ScanTriangleIndex(const ScanMesh& mesh, const Float4x4& transform);

    /// The closest surface point at most `maximumDistance` from p, or nothing.
    std::optional<Float3> closestPoint(Float3 p, float maximumDistance) const;
    /// A surface point with the unit normal of the triangle it lies on (either side).
    struct SurfacePoint {
        Float3 point;
        Float3 normal;
    };
    /// `closestPoint` with the normal of its triangle, for matching along the surface.
    std::optional<SurfacePoint> closestSurfacePoint(Float3 p, float maximumDistance) const;
    /// The distance to the surface when at most `maximumDistance`, else nextFloatAbove of it.
    float distance(Float3 p, float maximumDistance) const;
    /// -depthAlong when a direction is given and the surface reaches beyond p along it
    /// (not limited by the radius); otherwise `distance`.
    float signedDistance(Float3 p, std::optional<Float3> direction, float maximumDistance) const;
    /// How far along d the outermost surface lies beyond p (a ray cast back towards p from
    /// beyond the root box), when more than 1e-4 mm; otherwise nothing.
    std::optional<float> depthAlong(Float3 p, Float3 d) const;

    /// A crossing of a ray with a triangle: the ray's parameter, the point, and whether the
    /// triangle faces the ray (its corners wind anticlockwise as the ray sees them).
    struct RayHit {
        float t = 0.0f;
        Float3 point;
        bool frontFacing = true;
    };
    /// The nearest crossing of origin + t·direction (t > 0) that `accept` takes, or nothing;
    /// crossings it refuses (behind a section plane, seen from behind) are passed through.
    std::optional<RayHit> firstHit(Float3 origin, Float3 direction,
                                   const std::function<bool(const RayHit&)>& accept) const;

    const std::vector<Triangle>& triangles() const { return m_triangles; }
    const std::vector<std::int64_t>& order() const { return m_order; }
    const std::vector<Node>& nodes() const { return m_nodes; }

private:
    std::int64_t build(std::int64_t start, std::int64_t end);
    /// `depthAlong`'s depth, 0 for none (a plain number keeps the overlap pass's hot path
    /// free of an optional's round trip through memory).
    float depthBeyond(Float3 p, Float3 d) const;
    /// `distance`'s body, inlined into the overlap pass's `signedDistance` as well.
    float distanceWithin(Float3 p, float maximumDistance) const;
    /// The squared distance of the nearest triangle point within `best`, the point in `found`
    /// and, when asked, the triangle's position in `m_leafCorners` in `triangle`.
    bool nearest(Float3 p, float& best, Float3& found, std::int32_t* triangle = nullptr) const;

    std::vector<Triangle> m_triangles;
    std::vector<std::int64_t> m_order;
    /// What the queries read, packed: the corners again in `order` (a leaf's triangles side by
    /// side) and the nodes in 32 bytes each (two to a cache line).
    struct PackedNode {
        Float3 minimum;
        std::int32_t first;  ///< left child, or a leaf's first position
        Float3 maximum;
        std::int32_t second; ///< right child, or minus a leaf's count
    };
    std::vector<std::array<Float3, 3>> m_leafCorners;
    std::vector<PackedNode> m_packed;
    std::vector<Node> m_nodes;
    /// The same triangles four to a node for the depth and the distance, whose least values
    /// do not depend on the order of the search; `nearest` keeps the binary order, in which
    /// of equally near triangles the last met gives the point and the normal.
    ScanWideTree m_wide;
    Float3 m_rootCentre, m_rootHalf; ///< of the root box, where the depth's rays start
};

} // namespace quor::scans
