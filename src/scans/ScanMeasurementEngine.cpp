// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanMeasurementEngine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quor::scans::ScanMeasurementEngine {

namespace {

// Turns a measurement's stored points into world points, a value and a label, and finds the
// nearest point of a placed mesh. In evaluate, points go from their model's coordinates to the
// world, and the measurement's kind then decides how the value is computed. closestSurfacePoint
// first goes the other way: it brings the query into mesh coordinates, tries the triangles one by
// one with closestPointOnTriangle and carries the best point back to the world. No state is kept
// between calls, and a result that cannot be computed comes back as nullopt.
bool isFinitePoint(Float3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

/// Fixed notation with the point as separator, whatever the locale.
std::string fixed(double value, int precision)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string lengthLabel(double millimetres) { return fixed(millimetres, 2) + " мм"; }

std::string angleLabel(double degrees) { return fixed(degrees, 1) + "°"; }

std::optional<Evaluation> evaluate(const ScanMeasurement& measurement, const std::vector<LoadedScanModel>& models)
{
    Evaluation out;
    for (const auto& point : measurement.points) {
        const auto model = std::ranges::find(models, point.modelID, &LoadedScanModel::id);
        // One missing model voids the whole measurement. Skipping the point instead would join its
        // neighbours directly and give a wrong length.
        if (model == models.end())
            return std::nullopt;
        const Float3 world = transformPoint(point.localPosition, model->transform);
        if (!isFinitePoint(world))
            return std::nullopt;
        out.worldPoints.push_back(world);
    }
    const auto& w = out.worldPoints;
    switch (measurement.kind) {
    case ScanMeasurementKind::linear:
    case ScanMeasurementKind::interSurface:
        if (w.size() != 2)
            return std::nullopt;
        out.value = static_cast<double>((w[1] - w[0]).length());
        break;
    case ScanMeasurementKind::surface:
        if (w.size() < 2)
            return std::nullopt;
        // Sums the straight segments between neighbouring points: (0,0,0), (3,0,0), (3,4,0) gives
        // 3 + 4 = 7, not the direct 5.
        for (std::size_t i = 0; i + 1 < w.size(); ++i)
            out.value += static_cast<double>((w[i + 1] - w[i]).length());
        break;
    case ScanMeasurementKind::angle: {
        if (w.size() != 3)
            return std::nullopt;
        // The middle point is the vertex of the angle; both arms start there.
        const Float3 a = w[0] - w[1], b = w[2] - w[1];
        const float la = a.length(), lb = b.length();
        if (la <= 1e-6f || lb <= 1e-6f)
            return std::nullopt;
        // Rounding can push the cosine of two unit vectors slightly past ±1, where acos returns
        // NaN; the clamp keeps parallel arms at 0° or 180°.
        const float c = std::clamp((a / la).dot(b / lb), -1.0f, 1.0f);
        out.value = static_cast<double>(std::acos(c)) * 180.0 / 3.141592653589793;
        break;
    }
    }
    // Finite points can still lie so far apart that their difference overflows to infinity.
    if (!std::isfinite(out.value))
        return std::nullopt;
    out.label = measurement.kind == ScanMeasurementKind::angle ? angleLabel(out.value) : lengthLabel(out.value);
    return out;
}

// Tries corner a, corner b, edge ab, corner c, edge ac and edge bc in turn, and takes the interior
// last. The order matters: later branches rely on the earlier regions having been ruled out.
Float3 closestPointOnTriangle(Float3 p, Float3 a, Float3 b, Float3 c)
{
    const Float3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const Float3 bp = p - b;
    const float d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    // vc, vb and va are the unscaled barycentric weights of c, b and a; one that is not positive
    // puts p on or beyond the opposite edge.
    const float vc = d1 * d4 - d3 * d2;
    // With a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,-2,0): d1 = 4, d3 = -12, vc = -128, so
    // the point is a + ab * 4/16 = (1,0,0).
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return a + ab * (d1 / (d1 - d3));
    const Float3 cp = p - c;
    const float d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // For the same triangle and p = (1,1,5), va = 128 and vb = vc = 64, so b and c weigh 0.25 each
    // and the result is (1,1,0).
    const float s = 1.0f / (va + vb + vc);
    return a + ab * (vb * s) + ac * (vc * s);
}

std::optional<SurfaceDistance> closestSurfacePoint(const LoadedScanModel& model, Float3 w,
                                                   const std::atomic<bool>& cancelled)
{
    const ScanMesh& mesh = *model.mesh;
    if (mesh.indices.size() < 3)
        return std::nullopt;
    const auto inverse = model.transform.inverted();
    if (!inverse)
        return std::nullopt;
    // Moving the one query point saves transforming every vertex. Triangles are then ranked by
    // distance in mesh coordinates, which matches the world ranking as long as the placement
    // scales all axes alike.
    const Float3 q = transformPoint(w, *inverse);
    float best = std::numeric_limits<float>::max();
    std::optional<Float3> found;
    for (std::size_t i = 0, triangle = 0; i + 2 < mesh.indices.size(); i += 3, ++triangle) {
        // Triangle 0 asks too, so a call cancelled beforehand returns without searching. Callers
        // see the same nullopt as for a mesh that gave no point.
        if (triangle % 4096 == 0 && cancelled.load(std::memory_order_relaxed))
            return std::nullopt;
        const std::uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        // A mesh made by hand may carry indices beyond its vertices; such triangles are skipped.
        if (a >= mesh.vertices.size() || b >= mesh.vertices.size() || c >= mesh.vertices.size())
            continue;
        const Float3 point = closestPointOnTriangle(q, mesh.vertices[a], mesh.vertices[b], mesh.vertices[c]);
        const float d2 = (point - q).lengthSquared();
        // A NaN distance fails this comparison and can never become the best; on a tie the earlier
        // triangle stays.
        if (d2 < best) {
            best = d2;
            found = point;
        }
    }
    if (!found)
        return std::nullopt;
    const Float3 world = transformPoint(*found, model.transform);
    // The distance is measured again in the world, because d2 is squared and lacks the placement's
    // scale.
    return SurfaceDistance{world, (w - world).length()};
}

} // namespace quor::scans::ScanMeasurementEngine
