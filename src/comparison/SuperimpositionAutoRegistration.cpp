// SPDX-License-Identifier: LicenseRef-Quor
#include "comparison/SuperimpositionAutoRegistration.h"

#include "core/Parallel.h"
#include "volume/Volume.h"
#include "volume/VoxelSampler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::comparison::SuperimpositionAutoRegistration {
namespace {

// Finds the rigid transform that best lays the overlay on the base by climbing a correlation
// score. `run` binds sampleBase and score to the two volumes and hands them to search, which knows
// nothing about voxels. For each stage the base is sampled once, and every candidate of that stage
// is scored on those same samples, so their scores can be compared; the transform reached then
// starts the next stage. Minus infinity is the shared signal for "cannot be scored": it loses
// every comparison, and as a stage's starting score it ends the search.
constexpr double kAirHU = -500.0;
constexpr std::size_t kMinimumScoredSamples = 100;
// Counted on the base before any transform, whereas kMinimumScoredSamples counts the samples that
// land in the overlay. A stage of exactly 200 samples can thus lose half of them and still be
// scored.
constexpr std::size_t kMinimumStageSamples = 200;
constexpr int kPassLimit = 60;
constexpr double kMinimumRotationStepDeg = 0.05;
// Part of the numeric result: other block sizes group the floating-point additions differently and
// can change the last digits of a score.
constexpr std::size_t kScoreBlock = 4096;

double component(const core::Vec3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// Running sums for one correlation: the count, the base and overlay values, their squares and
// their product. They add up, so blocks can be summed apart and merged.
struct Sums {
    double n = 0, b = 0, o = 0, bb = 0, oo = 0, bo = 0;
    void add(const Sums& s)
    {
        n += s.n;
        b += s.b;
        o += s.o;
        bb += s.bb;
        oo += s.oo;
        bo += s.bo;
    }
};

// The candidate with parameter k (0-2 translation, 3-5 rotation) moved by `delta`.
SuperimpositionTransform moved(SuperimpositionTransform t, int k, double delta)
{
    // `t` is a copy, so the caller's transform stays as it was.
    core::Vec3& target = k < 3 ? t.translationMM : t.rotationDeg;
    // For example, k = 4 picks rotationDeg, and 4 % 3 = 1 picks its y.
    const int axis = k % 3;
    (axis == 0 ? target.x : (axis == 1 ? target.y : target.z)) += delta;
    return t;
}

} // namespace

bool FieldOfView::contains(const core::Vec3& p) const
{
    if (std::abs(component(p, verticalAxis) - component(centerMM, verticalAxis)) > halfHeightMM)
        return false;
    // The two axes other than the vertical one in increasing order, which is the order fieldOfView
    // fills radiiMM in: vertical 0 gives 1 and 2, vertical 1 gives 0 and 2, vertical 2 gives 0 and
    // 1.
    const int a = verticalAxis == 0 ? 1 : 0;
    const int b = verticalAxis == 2 ? 1 : 2;
    const double da = (component(p, a) - component(centerMM, a)) / radiiMM[0];
    const double db = (component(p, b) - component(centerMM, b)) / radiiMM[1];
    return da * da + db * db <= 1.0;
}

FieldOfView fieldOfView(const volume::Volume& volume)
{
    FieldOfView field;
    if (volume.hasOrientation) {
        const double z0 = std::abs(volume.voxelToLPS.column(0).z);
        const double z1 = std::abs(volume.voxelToLPS.column(1).z);
        const double z2 = std::abs(volume.voxelToLPS.column(2).z);
        // In LPS the z axis runs from foot to head, so the voxel axis whose column has the largest
        // absolute z is taken, whatever its sign. A volume without orientation keeps axis 2.
        field.verticalAxis = (z2 > z0 && z2 > z1) ? 2 : (z1 > z0 ? 1 : 0);
    }
    const core::Vec3 e = extent(volume);
    field.centerMM = e / 2.0;
    const double ev = component(e, field.verticalAxis);
    // The trim at each end is 15 % of the height but at most 5 mm: 80 mm gives 40 - 5 = 35, and 20
    // mm gives 10 - 3 = 7.
    field.halfHeightMM = ev / 2.0 - std::min(0.15 * ev, 5.0);
    int slot = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (axis == field.verticalAxis)
            continue;
        const double ea = component(e, axis);
        // The same idea sideways with 10 % and at most 3 mm: 80 mm gives a radius of 37, 20 mm
        // gives 8. The trim never reaches half the extent, so a positive extent keeps a positive
        // radius and `contains` can divide by it.
        field.radiiMM[static_cast<std::size_t>(slot++)] = ea / 2.0 - std::min(0.1 * ea, 3.0);
    }
    return field;
}

std::vector<Sample> sampleBase(const volume::Volume& base, int budget, const core::Vec3& centerMM, double sizeMM,
                               double stepMM)
{
    std::vector<Sample> samples;
    // Written as a negated comparison so that NaN is refused along with 0 and negative steps; a
    // step of 0 would keep the grid loops from ending.
    if (!base.isConsistent() || !(stepMM > 0.0))
        return samples;
    const double half = sizeMM / 2.0;
    const core::Vec3 e = extent(base);
    const core::Vec3 lo{std::max(centerMM.x - half, 0.0), std::max(centerMM.y - half, 0.0),
                        std::max(centerMM.z - half, 0.0)};
    const core::Vec3 hi{std::min(centerMM.x + half, e.x), std::min(centerMM.y + half, e.y),
                        std::min(centerMM.z + half, e.z)};
    // A cube wholly outside the volume leaves a low bound above its high bound after clipping.
    if (!(lo.x < hi.x) || !(lo.y < hi.y) || !(lo.z < hi.z))
        return samples;
    double step = stepMM;
    if (budget > 0) {
        const double n = ((hi.x - lo.x) / step + 1.0) * ((hi.y - lo.y) / step + 1.0) * ((hi.z - lo.z) / step + 1.0);
        // Point count falls with the cube of the step, hence the cube root. A 100 mm cube at 1 mm
        // has 101^3 = 1030301 points; with a budget of 80000 the step grows by cbrt(12.88) =
        // 2.344, giving 43 points per axis or 79507. The budget is an aim, not a hard limit:
        // rounding to whole grid points can end slightly above it.
        if (n > budget)
            step *= std::cbrt(n / budget);
    }
    const FieldOfView field = fieldOfView(base);
    samples.reserve(4096);
    const core::Vec3 s = base.voxelSpacing;
    volume::detail::withSampler(base, base.data.span().data(), [&](const auto& sampler) {
        // Indexed steps: the grid does not drift by repeated additions.
        for (int k = 0;; ++k) {
            const double z = lo.z + k * step;
            if (z > hi.z)
                break;
            for (int j = 0;; ++j) {
                const double y = lo.y + j * step;
                if (y > hi.y)
                    break;
                for (int i = 0;; ++i) {
                    const double x = lo.x + i * step;
                    if (x > hi.x)
                        break;
                    const core::Vec3 p{x, y, z};
                    if (!field.contains(p))
                        continue;
                    // The bounds are tested before any voxel is read.
                    const double value = sampler.sample(x / s.x, y / s.y, z / s.z);
                    // Only the air test uses rescaled values; the stored value is kept, since a
                    // linear rescale with positive slope leaves a correlation unchanged. With
                    // slope 1 and intercept -1000, a stored 500 is dropped and 501 is kept.
                    if (value * base.rescaleSlope + base.rescaleIntercept > kAirHU)
                        samples.push_back({p, value});
                }
            }
        }
    });
    return samples;
}

double score(std::span<const Sample> samples, const volume::Volume& base, const volume::Volume& overlay,
             const SuperimpositionTransform& candidate)
{
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    const auto toOverlay = candidate.matrix(base, overlay);
    if (!overlay.isConsistent() || samples.empty() || !toOverlay)
        return kNone;
    const core::Mat4& m = *toOverlay;
    const FieldOfView field = fieldOfView(overlay);
    const core::Vec3 s = overlay.voxelSpacing;
    // Rounds up, so the last block may be short: 12000 samples make 3 blocks, the third holding
    // 3808.
    const std::size_t blocks = (samples.size() + kScoreBlock - 1) / kScoreBlock;
    std::vector<Sums> partial(blocks);
    volume::detail::withSampler(overlay, overlay.data.span().data(), [&](const auto& sampler) {
        core::parallelFor(0, blocks, [&](std::size_t block) {
            Sums sums;
            const std::size_t end = std::min(samples.size(), (block + 1) * kScoreBlock);
            for (std::size_t i = block * kScoreBlock; i < end; ++i) {
                const core::Vec3 q = m.transformPoint(samples[i].posMM);
                // Samples that miss the overlay are left out of all sums, so candidates may be
                // scored on different numbers of samples. Both bounds tests come before the
                // interpolation reads voxels.
                if (!field.contains(q))
                    continue;
                const double x = q.x / s.x, y = q.y / s.y, z = q.z / s.z;
                if (!sampler.inside(x, y, z))
                    continue;
                const double o = volume::detail::clampToInt32(sampler.interpolate(x, y, z));
                const double b = samples[i].baseValue;
                sums.n += 1;
                sums.b += b;
                sums.o += o;
                sums.bb += b * b;
                sums.oo += o * o;
                sums.bo += b * o;
            }
            // Each block writes only its own slot, so no lock is needed.
            partial[block] = sums;
        });
    });
    Sums total;
    // Merged in block order after the parallel part, whichever block finished first.
    for (const Sums& p : partial)
        total.add(p);
    if (total.n < static_cast<double>(kMinimumScoredSamples))
        return kNone;
    const double mb = total.b / total.n, mo = total.o / total.n;
    const double vb = total.bb / total.n - mb * mb;
    const double vo = total.oo / total.n - mo * mo;
    const double d = std::sqrt(vb * vo);
    // Catches a side with constant values, where the divisor is 0, and also NaN, which arises when
    // rounding pushes one variance slightly below zero.
    if (!(d > 1e-9) || !std::isfinite(d))
        return kNone;
    // Covariance over the product of the deviations, so about -1 to 1. An overlay equal to 2 * b +
    // 10 has covariance 2 * vb and d = 2 * vb, which scores 1 despite the different brightness.
    return (total.bo / total.n - mb * mo) / d;
}

std::expected<Result, Failure> search(const SuperimpositionTransform& start, std::span<const Stage> stages,
                                      const SearchFunctions& functions, const std::atomic<bool>& cancelled)
{
    SuperimpositionTransform current = start;
    double initial = -std::numeric_limits<double>::infinity();
    double best = initial;
    int sampleCount = 0;
    for (std::size_t stageIndex = 0; stageIndex < stages.size(); ++stageIndex) {
        const Stage& stage = stages[stageIndex];
        if (cancelled.load())
            return std::unexpected(Failure::cancelled);
        const std::vector<Sample> samples = functions.sample(stage);
        if (samples.size() < kMinimumStageSamples)
            return std::unexpected(Failure::notEnoughOverlap);
        const double startScore = functions.score(samples, current);
        // Later stages score other samples, so only the first stage's value describes the given
        // start.
        if (stageIndex == 0)
            initial = startScore;
        // NaN is refused here because no candidate compares greater than it, and the stage would
        // run down its steps for nothing.
        if (std::isnan(startScore) || startScore == -std::numeric_limits<double>::infinity())
            return std::unexpected(Failure::notEnoughOverlap);
        // Reset for every stage: a score from the previous sample set is no yardstick for this
        // one, so `best` may drop between stages.
        best = startScore;
        sampleCount = static_cast<int>(samples.size());

        double translationStep = stage.translationStepMM;
        double rotationStep = stage.rotationStepDeg;
        const double minimumTranslation = 0.2 * stage.sampleStepMM;
        const auto stepsLeft = [&] {
            // The stage goes on while either step is above its minimum, and both are halved
            // together. In the first stage translation goes from 6 to 0.75 mm in three halvings,
            // below its 0.8 minimum, but rotation needs seven to get from 4 to 0.03125 degrees, so
            // translation is still tried at ever finer steps.
            return translationStep > minimumTranslation || rotationStep > kMinimumRotationStepDeg;
        };
        if (!stepsLeft())
            continue;
        for (int pass = 1;; ++pass) {
            if (cancelled.load())
                return std::unexpected(Failure::cancelled);
            // Running out of passes is no failure; the next stage continues from the best
            // transform so far.
            if (pass > kPassLimit)
                break;
            bool improved = false;
            for (int k = 0; k < 6; ++k) {
                const double step = k < 3 ? translationStep : rotationStep;
                for (const double direction : {1.0, -1.0}) {
                    const SuperimpositionTransform candidate = moved(current, k, direction * step);
                    const double candidateScore = functions.score(samples, candidate);
                    if (candidateScore > best) {
                        // Taken at once, so the remaining parameters of this pass are tried from
                        // the moved transform.
                        current = candidate;
                        best = candidateScore;
                        improved = true;
                        // The opposite direction is skipped after a gain, so a pass costs between
                        // 6 and 12 scores.
                        break;
                    }
                }
            }
            // A gain keeps the step sizes for another full pass.
            if (improved)
                continue;
            translationStep /= 2.0;
            rotationStep /= 2.0;
            if (!stepsLeft())
                break;
        }
    }
    // Without stages this returns the start itself, with both scores at minus infinity and a
    // sample count of 0.
    return Result{current, best, initial, sampleCount};
}

std::expected<Result, Failure> run(const volume::Volume& base, const volume::Volume& overlay,
                                   const SuperimpositionTransform& start, const core::Vec3& centerMM, double sizeMM,
                                   const std::atomic<bool>& cancelled)
{
    // The two functions hold references to the arguments, which is sound because search calls them
    // only before it returns.
    SearchFunctions functions;
    functions.sample = [&](const Stage& stage) {
        return sampleBase(base, stage.sampleBudget, centerMM, sizeMM, stage.sampleStepMM);
    };
    functions.score = [&](std::span<const Sample> samples, const SuperimpositionTransform& candidate) {
        return score(samples, base, overlay, candidate);
    };
    return search(start, kStages, functions, cancelled);
}

} // namespace quor::comparison::SuperimpositionAutoRegistration
