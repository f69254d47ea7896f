// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanBiteAlignment.h"

#include "core/RigidFit.h"
#include "scans/ScanKDTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::scans {

std::vector<Float3> sampleByStride(const std::vector<Float3>& points, std::size_t target)
{
    // With 100 points, a target of 30 gives a stride of 3 and 34 points, a target of 60 a stride
    // of 1 and all 100: the result can approach twice the target. A target of 0 counts as 1, which
    // avoids dividing by zero.
    const std::size_t stride = std::max<std::size_t>(1, points.size() / std::max<std::size_t>(1, target));
    std::vector<Float3> out;
    out.reserve(points.size() / stride + 1);
    for (std::size_t i = 0; i < points.size(); i += stride)
        out.push_back(points[i]);
    return out;
}

namespace {

// Pointers into the caller's vector of models, which must outlive the split unchanged.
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

// Each jaw is thinned in its own coordinates, then placed, so both jaws end up in one common
// space, the one the bite samples are moved into for the search.
std::vector<Float3> jawPoints(const Split& s, std::size_t perJaw)
{
    std::vector<Float3> points;
    for (const LoadedScanModel* jaw : s.jaws)
        for (const Float3& p : sampleByStride(jaw->mesh->vertices, perJaw))
            points.push_back(transformPoint(p, jaw->transform));
    return points;
}

// Start value for the nearest search, which keeps squared distances in `best`; the first point
// found should replace it.
constexpr float startBest = std::numeric_limits<float>::max();

std::optional<ScanAlignmentAssessment> assessWith(const Split& s, const ScanKDTree& tree,
                                                  const std::map<core::Uuid, Float4x4>& moved,
                                                  const std::atomic<bool>& cancelled)
{
    std::size_t count = 0, within = 0;
    double sum = 0.0;
    float maximum = 0.0f;
    for (const LoadedScanModel* bite : s.bites) {
        // A bite scan absent from `moved` is judged where it lies; `assessScanAlignment` passes an
        // empty map to judge them all that way.
        const auto placed = moved.find(bite->id);
        const Float4x4& transform = placed != moved.end() ? placed->second : bite->transform;
        const auto samples = sampleByStride(bite->mesh->vertices, 25000);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (i % 1024 == 0 && cancelled.load())
                return std::nullopt;
            const Float3 p = transformPoint(samples[i], transform);
            float best = startBest;
            Float3 nearest;
            tree.nearest(p, best, nearest);
            const float d = std::sqrt(best);
            within += d <= 1.0f ? 1 : 0;
            maximum = std::max(maximum, d);
            // The cap counts a point 5 mm or more away as 25, so a few strays do not swamp the
            // RMS; `maximum` keeps the uncapped distance.
            sum += static_cast<double>(std::min(d * d, 25.0f));
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    ScanAlignmentAssessment a;
    a.rms = static_cast<float>(std::sqrt(sum / static_cast<double>(count)));
    a.maximum = maximum;
    a.coverage = static_cast<float>(within) / static_cast<float>(count);
    // Both must hold: an RMS of 1.2 with 40% of the points within 1 mm is not confirmed.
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
    const auto points = jawPoints(*s, 25000);
    if (cancelled.load())
        return std::nullopt;
    const ScanKDTree tree(points, 180000);
    return assessWith(*s, tree, {}, cancelled);
}

std::optional<ScanAlignmentProposal> proposeScanAlignment(const std::vector<LoadedScanModel>& models,
                                                          const std::atomic<bool>& cancelled)
{
    const auto s = split(models);
    if (!s)
        return std::nullopt;
    const auto points = jawPoints(*s, 60000);
    if (cancelled.load())
        return std::nullopt;
    const ScanKDTree tree(points, 120000);
    ScanAlignmentProposal proposal;
    for (const LoadedScanModel* bite : s->bites) {
        if (cancelled.load())
            return std::nullopt;
        const auto samples = sampleByStride(bite->mesh->vertices, 12000);
        // Starts from the present placement; each bite scan is fitted by itself against the same
        // jaw tree.
        Float4x4 placed = bite->transform;
        for (int step = 0; step < 24; ++step) {
            if (cancelled.load())
                return std::nullopt;
            const float radius = step < 4 ? 20.0f : 4.0f;
            std::vector<Float3> from, to;
            for (std::size_t i = 0; i < samples.size(); ++i) {
                if (i % 1024 == 0 && cancelled.load())
                    return std::nullopt;
                // The samples stay in model coordinates and are placed afresh each step, by the
                // transform accumulated so far.
                const Float3 p = transformPoint(samples[i], placed);
                float best = startBest;
                Float3 nearest;
                tree.nearest(p, best, nearest);
                if (std::isfinite(best) && (nearest - p).length() <= radius) {
                    from.push_back(p);
                    to.push_back(nearest);
                }
            }
            // Too few pairs ends the fitting but is no failure: the placement reached so far is
            // still recorded, on the first step the unchanged one.
            if (from.size() < 40)
                break;
            const auto fit = core::fitRigidTransform(from, to);
            if (!fit)
                break;
            // The fit maps placed points to jaw points, so it goes on the left, after the
            // placement that produced them.
            placed = multiply(fit->transform, placed);
            if (fit->rms < 0.02f)
                break;
        }
        proposal.transforms[bite->id] = placed;
    }
    // Uses the same tree, but a target of 25000 samples per bite scan instead of the fit's 12000,
    // and the new placements in place of the models' own.
    const auto assessment = assessWith(*s, tree, proposal.transforms, cancelled);
    if (!assessment)
        return std::nullopt;
    proposal.assessment = *assessment;
    return proposal;
}

} // namespace quor::scans
