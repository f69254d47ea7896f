// SPDX-License-Identifier: LicenseRef-Quor
// Embree on one thread answering the occlusion pass's queries on the same two jaws as
// BM_OcclusionQueriesSingleThreaded: a ray cast back along the closing direction from beyond
// the lower jaw's bounds, then, without a depth, the nearest point within the threshold.
#include "ScanGeometryBenchFixture.h"

#include "scans/ScanMeasurementEngine.h"

#include <embree3/rtcore.h>

#include <benchmark/benchmark.h>

#include <cstring>

namespace quor::bench {
namespace {

// State handed to the point query callback through userPtr. The two pointers only borrow their
// vectors, which must stay alive during the query. bestSquared is a squared distance, while the
// query's radius is a plain one.
struct Closest {
    const std::vector<scans::Float3>* vertices;
    const std::vector<std::uint32_t>* indices;
    scans::Float3 query;
    float bestSquared;
};

// Called by Embree for candidate triangles. Returning true tells Embree that the query radius has
// changed, so it can skip subtrees now out of reach; false leaves the search as it was.
bool closestOnTriangle(RTCPointQueryFunctionArguments* args)
{
    auto* c = static_cast<Closest*>(args->userPtr);
    // Three indices per triangle: primID 5 reads entries 15, 16 and 17.
    const std::size_t t = args->primID * 3;
    const auto& v = *c->vertices;
    const auto& i = *c->indices;
    const scans::Float3 q = scans::ScanMeasurementEngine::closestPointOnTriangle(c->query, v[i[t]], v[i[t + 1]], v[i[t + 2]]);
    const float d2 = (q - c->query).lengthSquared();
    if (d2 >= c->bestSquared)
        return false;
    c->bestSquared = d2;
    args->query->radius = std::sqrt(d2);
    return true;
}

void BM_EmbreeOcclusionQueriesSingleThreaded(benchmark::State& state)
{
    const auto [upper, lower] = occludingJaws();
    // The lower jaw in world space (its transform is the identity here).
    std::vector<scans::Float3> vertices;
    // Baking the transform into the vertices lets rays and point queries use world coordinates
    // directly.
    for (const auto& v : lower.mesh->vertices)
        vertices.push_back(scans::transformPoint(v, lower.transform));
    RTCDevice device = rtcNewDevice("threads=1");
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* vb = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                           3 * sizeof(float), vertices.size()));
    // A raw copy, which relies on Float3 being three packed floats, the stride given to the
    // buffer.
    std::memcpy(vb, vertices.data(), vertices.size() * sizeof(scans::Float3));
    auto* ib = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                              3 * sizeof(unsigned), lower.mesh->triangleCount()));
    std::memcpy(ib, lower.mesh->indices.data(), lower.mesh->indices.size() * sizeof(std::uint32_t));
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    // The scene keeps its own reference after attaching, so the local one can go.
    rtcReleaseGeometry(geometry);
    // The scene must be committed before its bounds are read or anything is queried.
    rtcCommitScene(scene);
    RTCBounds bounds;
    rtcGetSceneBounds(scene, &bounds);
    const scans::Float3 centre{(bounds.lower_x + bounds.upper_x) / 2, (bounds.lower_y + bounds.upper_y) / 2,
                               (bounds.lower_z + bounds.upper_z) / 2};
    const float halfZ = (bounds.upper_z - bounds.lower_z) / 2;
    const scans::Float3 d{0, 0, 1};
    std::int64_t contacts = 0;
    for (auto _ : state) {
        contacts = 0;
        for (const auto& local : upper.mesh->vertices) {
            const scans::Float3 p = scans::transformPoint(local, upper.transform);
            // The smallest float above the threshold stands for no contact, so it fails the final
            // test unless a depth or distance replaces it.
            float value = std::nextafter(0.15f, 1.0f);
            // Height of the box's top above p. With z bounds -4 to 4 and p.z = 1, this is -1 + 4 =
            // 3; at p.z = 5 it is -1, so no ray is cast.
            const float reach = d.dot(centre - p) + halfZ;
            bool deep = false;
            if (reach > 1e-4f) {
                // The margin starts the ray just outside the bounds, and the same length as tfar
                // ends it at p.
                const float tMax = reach + 1e-4f;
                RTCIntersectContext context;
                rtcInitIntersectContext(&context);
                RTCRayHit hit{};
                hit.ray.org_x = p.x;
                hit.ray.org_y = p.y;
                hit.ray.org_z = p.z + tMax;
                hit.ray.dir_z = -1;
                hit.ray.tnear = 0;
                hit.ray.tfar = tMax;
                hit.ray.mask = 0xFFFFFFFFu;
                // Embree writes geomID only on a hit, so it has to start out invalid to reveal a
                // miss.
                hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
                rtcIntersect1(scene, &context, &hit);
                // After a hit, tfar holds the hit distance, so the difference is the surface's
                // height above p. With tMax = 3.0001 and a hit at 1.0001, the depth is 2, stored
                // as -2. Smaller gaps than 1e-4 are left to the nearest-point query.
                if (hit.hit.geomID != RTC_INVALID_GEOMETRY_ID && tMax - hit.ray.tfar > 1e-4f) {
                    value = -(tMax - hit.ray.tfar);
                    deep = true;
                }
            }
            if (!deep) {
                Closest closest{&vertices, &lower.mesh->indices, p, 0.15f * 0.15f};
                RTCPointQuery query{};
                query.x = p.x;
                query.y = p.y;
                query.z = p.z;
                query.radius = 0.15f;
                RTCPointQueryContext queryContext;
                rtcInitPointQueryContext(&queryContext);
                closest.bestSquared = std::numeric_limits<float>::max();
                rtcPointQuery(scene, &query, &queryContext, closestOnTriangle, &closest);
                // The callback can record a triangle beyond the threshold, since its bounds may
                // overlap the query sphere when the triangle itself does not. The limit is
                // therefore checked again here.
                if (closest.bestSquared <= 0.15f * 0.15f)
                    value = std::sqrt(closest.bestSquared);
            }
            // Depths are negative, so penetrating vertices count as contacts along with near ones.
            contacts += value <= 0.15f ? 1 : 0;
        }
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["contacts"] = static_cast<double>(contacts);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(upper.mesh->vertices.size()));
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
}
BENCHMARK(BM_EmbreeOcclusionQueriesSingleThreaded)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quor::bench
