// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanBiteAlignment.h"

#include "core/RigidFit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::scans {

ScanPointTree::ScanPointTree(std::vector<Float3> points) : m_points(std::move(points))
{
    if (!m_points.empty()) {
        m_nodes.reserve(2 * m_points.size() / 8 + 2);
        build(0, static_cast<std::uint32_t>(m_points.size()));
    }
}

std::int32_t ScanPointTree::build(std::uint32_t begin, std::uint32_t end)
{
    const auto index = static_cast<std::int32_t>(m_nodes.size());
    m_nodes.push_back({begin, end});
    if (end - begin <= 8)
        return index;
    Float3 lo = m_points[begin], hi = lo;
    for (std::uint32_t i = begin; i < end; ++i) {
        const Float3 p = m_points[i];
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const Float3 e = hi - lo;
    const int axis = e.x >= e.y && e.x >= e.z ? 0 : (e.y >= e.z ? 1 : 2);
    const std::uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(m_points.begin() + begin, m_points.begin() + middle, m_points.begin() + end,
                     [axis](Float3 a, Float3 b) { return a[axis] < b[axis]; });
    const float split = m_points[middle][axis];
    const std::int32_t left = build(begin, middle);
    const std::int32_t right = build(middle, end);
    m_nodes[static_cast<std::size_t>(index)].left = left;
    m_nodes[static_cast<std::size_t>(index)].right = right;
    m_nodes[static_cast<std::size_t>(index)].axis = axis;
    m_nodes[static_cast<std::size_t>(index)].split = split;
    return index;
}

void ScanPointTree::search(std::int32_t index, Float3 p, float& best, std::optional<Float3>& found) const
{
    const Node& node = m_nodes[static_cast<std::size_t>(index)];
    if (node.left < 0) {
        for (std::uint32_t i = node.begin; i < node.end; ++i) {
            const float d2 = (m_points[i] - p).lengthSquared();
            if (d2 < best) {
                best = d2;
                found = m_points[i];
            }
        }
        return;
    }
    const float delta = p[node.axis] - node.split;
    const std::int32_t nearSide = delta < 0.0f ? node.left : node.right;
    const std::int32_t farSide = delta < 0.0f ? node.right : node.left;
    search(nearSide, p, best, found);
    if (delta * delta < best)
        search(farSide, p, best, found);
}

std::optional<Float3> ScanPointTree::nearest(Float3 p) const
{
    if (m_nodes.empty())
        return std::nullopt;
    float best = std::numeric_limits<float>::infinity();
    std::optional<Float3> found;
    search(0, p, best, found);
    return found;
}

std::vector<Float3> sampleByStride(const std::vector<Float3>& points, std::size_t target)
{
    const std::size_t stride = std::max<std::size_t>(1, points.size() / std::max<std::size_t>(1, target));
    std::vector<Float3> out;
    out.reserve(points.size() / stride + 1);
    for (std::size_t i = 0; i < points.size(); i += stride)
        out.push_back(points[i]);
    return out;
}

namespace {

struct Split {
    std::vector<const LoadedScanModel*> jaws;
    std::vector<const LoadedScanModel*> bites;
};

std::optional<Split> split(const std::vector<LoadedScanModel>& models)
{
    Split s;
    int upper = 0, lower = 0;
    for (const auto& model : models) {
        const ScanModelRole role = model.record.role;
        if (role == ScanModelRole::upper || role == ScanModelRole::lower) {
            s.jaws.push_back(&model);
            (role == ScanModelRole::upper ? upper : lower) += 1;
        } else if (role == ScanModelRole::buccalLeft || role == ScanModelRole::buccalRight) {
            s.bites.push_back(&model);
        }
    }
    if (s.jaws.size() != 2 || upper != 1 || lower != 1 || s.bites.empty())
        return std::nullopt;
    return s;
}

std::vector<Float3> jawPoints(const Split& s, std::size_t perJaw, std::size_t limit)
{
    std::vector<Float3> points;
    for (const LoadedScanModel* jaw : s.jaws)
        for (const Float3& p : sampleByStride(jaw->mesh.vertices, perJaw))
            points.push_back(transformPoint(p, jaw->transform));
    if (points.size() > limit)
        points = sampleByStride(points, limit);
    return points;
}

std::optional<ScanAlignmentAssessment> assessWith(const Split& s, const ScanPointTree& tree,
                                                  const std::map<core::Uuid, Float4x4>& moved,
                                                  const std::atomic<bool>& cancelled)
{
    std::size_t count = 0, within = 0;
    double sum = 0.0;
    float maximum = 0.0f;
    for (const LoadedScanModel* bite : s.bites) {
        const auto placed = moved.find(bite->id);
        const Float4x4& transform = placed != moved.end() ? placed->second : bite->transform;
        const auto samples = sampleByStride(bite->mesh.vertices, 25000);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (i % 1024 == 0 && cancelled.load())
                return std::nullopt;
            const Float3 p = transformPoint(samples[i], transform);
            const auto n = tree.nearest(p);
            if (!n)
                continue;
            const float d = (*n - p).length();
            within += d <= 1.0f ? 1 : 0;
            maximum = std::max(maximum, d);
            sum += std::min(static_cast<double>(d) * d, 25.0);
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    ScanAlignmentAssessment a;
    a.rms = static_cast<float>(std::sqrt(sum / static_cast<double>(count)));
    a.maximum = maximum;
    a.coverage = static_cast<float>(within) / static_cast<float>(count);
    a.isConfirmed = a.rms <= 1.5f && a.coverage >= 0.45f;
    return a;
}

} // namespace

std::optional<ScanAlignmentAssessment> assessScanAlignment(const std::vector<LoadedScanModel>& models,
                                                           const std::atomic<bool>& cancelled)
{
    const auto s = split(models);
    if (!s)
        return std::nullopt;
    const ScanPointTree tree(jawPoints(*s, 25000, 180000));
    if (cancelled.load())
        return std::nullopt;
    return assessWith(*s, tree, {}, cancelled);
}

std::optional<ScanAlignmentProposal> proposeScanAlignment(const std::vector<LoadedScanModel>& models,
                                                          const std::atomic<bool>& cancelled)
{
    const auto s = split(models);
    if (!s)
        return std::nullopt;
    const ScanPointTree tree(jawPoints(*s, 60000, 120000));
    if (cancelled.load())
        return std::nullopt;
    ScanAlignmentProposal proposal;
    for (const LoadedScanModel* bite : s->bites) {
        if (cancelled.load())
            return std::nullopt;
        const auto samples = sampleByStride(bite->mesh.vertices, 12000);
        Float4x4 placed = bite->transform;
        for (int step = 0; step < 24; ++step) {
            const float radius = step < 4 ? 20.0f : 4.0f;
            std::vector<Float3> from, to;
            for (std::size_t i = 0; i < samples.size(); ++i) {
                if (i % 1024 == 0 && cancelled.load())
                    return std::nullopt;
                const Float3 p = transformPoint(samples[i], placed);
                const auto n = tree.nearest(p);
                if (n && (*n - p).length() <= radius) {
                    from.push_back(p);
                    to.push_back(*n);
                }
            }
            if (from.size() < 40)
                break;
            const auto fit = core::fitRigidTransform(from, to);
            if (!fit)
                break;
            placed = multiply(fit->transform, placed);
            if (fit->rms < 0.02f)
                break;
        }
        proposal.transforms[bite->id] = placed;
    }
    const auto assessment = assessWith(*s, tree, proposal.transforms, cancelled);
    if (!assessment)
        return std::nullopt;
    proposal.assessment = *assessment;
    return proposal;
}

} // namespace quor::scans
