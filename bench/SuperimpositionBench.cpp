// SPDX-License-Identifier: LicenseRef-Quor
// The automatic superimposition on two 400 x 400 x 300 phantoms (0.3 mm), from the identity to a
// transform of a few degrees and millimetres, beside ITK's rigid registration when ITK is present.
// Counters: the corner error of the result at the 60 mm cube (mm) and the similarity reached.
#include "SuperimpositionBenchPhantom.h"

#include "comparison/SuperimpositionAutoRegistration.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quor::bench {
namespace {

// At 0.3 mm the grid spans 120 x 120 x 90 mm, so kCentre is its middle. The 60 mm cube around it
// runs from 30 to 90 mm in x and y and from 15 to 75 mm in z, which leaves a margin inside the
// volume on each side.
constexpr int kCols = 400, kRows = 400, kSlices = 300;
constexpr double kSpacing = 0.3;
const core::Vec3 kCentre{60, 60, 45};
constexpr double kRegionMM = 60;

// A Gaussian bump: `centre` is in millimetres from the middle of the volume, `sigma` in
// millimetres, and `hu` is the peak it adds. Bumps that overlap sum.
struct Blob {
    core::Vec3 centre;
    double sigma;
    double hu;
};

const std::vector<Blob>& blobs()
{
    static const std::vector<Blob> list{
        {{-18, -10, 4}, 6, 1400},  {{14, -16, -9}, 4, 900},  {{2, 19, 12}, 8, 1100},  {{-22, 15, -14}, 5, 700},
        {{20, 12, 18}, 7, 1300},   {{-6, -24, -20}, 5, 1000}, {{8, 2, -3}, 3, 800},    {{-12, 6, 22}, 4, 600},
        {{25, -4, -18}, 6, 1200},  {{-28, -2, 10}, 3.5, 900}, {{4, -8, 26}, 5, 1000},  {{16, 24, -8}, 4, 750},
    };
    return list;
}

// The blobs summed into a float grid, each only within four sigmas of its centre (a centred point).
std::shared_ptr<const volume::Volume> makePhantom(const std::vector<Blob>& placed)
{
    auto v = std::make_shared<volume::Volume>();
    v->cols = kCols;
    v->rows = kRows;
    v->slices = kSlices;
    v->voxelSpacing = {kSpacing, kSpacing, kSpacing};
    v->rescaleIntercept = -1024;
    v->hasReliablePixelSpacing = v->hasReliableSliceGeometry = true;
    const std::size_t count = static_cast<std::size_t>(kCols) * kRows * kSlices;
    std::vector<float> hu(count, 0.0f);
    const core::Vec3 half = comparison::halfExtent(*v);
    for (const Blob& b : placed) {
        // Blob centres are measured from the middle of the volume, voxel positions from its first
        // voxel; adding the half extent brings both into one frame.
        const core::Vec3 c = b.centre + half;
        const double reach = 4 * b.sigma;
        // Inclusive voxel range of the blob along one axis, cut to the grid. A centre at 42 mm
        // with sigma 6 reaches from 18 to 66 mm, about voxels 60 to 221. The cut is needed: the
        // blob at z = 26 with sigma 5 reaches past the last slice.
        const auto range = [&](double centre, int n) {
            return std::pair{std::max(0, static_cast<int>((centre - reach) / kSpacing)),
                             std::min(n - 1, static_cast<int>((centre + reach) / kSpacing) + 1)};
        };
        const auto [x0, x1] = range(c.x, kCols);
        const auto [y0, y1] = range(c.y, kRows);
        const auto [z0, z1] = range(c.z, kSlices);
        for (int z = z0; z <= z1; ++z)
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const core::Vec3 p{x * kSpacing, y * kSpacing, z * kSpacing};
                    const double d2 = (p - c).lengthSquared();
                    // x runs fastest, then y, then z. At four sigmas the factor is exp(-8), about
                    // 0.0003, so even the 1400 HU blob is cut off where it adds less than half a
                    // HU.
                    hu[(static_cast<std::size_t>(z) * kRows + static_cast<std::size_t>(y)) * kCols +
                       static_cast<std::size_t>(x)] += static_cast<float>(b.hu * std::exp(-d2 / (2 * b.sigma * b.sigma)));
                }
    }
    // Stored values are HU + 1024, so the empty background is 1024. The offset must match the
    // -1024 intercept set on the volume and on each slice, or the HU read back would be shifted.
    std::vector<std::uint16_t> stored(count);
    for (std::size_t i = 0; i < count; ++i)
        stored[i] = static_cast<std::uint16_t>(std::clamp(std::lround(hu[i] + 1024.0f), 0L, 65535L));
    v->data = volume::VoxelBuffer(std::move(stored));
    v->sliceRescaleTransforms.assign(kSlices, volume::RescaleTransform{1.0, -1024.0});
    return v;
}

void BM_QuorSuperimposition(benchmark::State& state)
{
    // Fetched before the timed loop, since the first call builds both phantoms.
    const auto base = superimpositionPhantom(false);
    const auto overlay = superimpositionPhantom(true);
    const core::Mat4 truth = *superimpositionTruth().matrix(*base, *overlay);
    std::atomic<bool> cancelled{false};
    double error = 0.0, score = 0.0;
    for (auto _ : state) {
        const auto result = comparison::SuperimpositionAutoRegistration::run(*base, *overlay, {}, kCentre, kRegionMM,
                                                                              cancelled);
        if (!result) {
            state.SkipWithError("the search failed");
            return;
        }
        // Overwritten in each iteration, so the counters report the last run. The found matrix is
        // taken for the same pair of volumes as the truth, which makes the two comparable point by
        // point.
        error = cornerErrorMM(*result->transform.matrix(*base, *overlay), truth, kCentre);
        score = result->score;
    }
    state.counters["cornerErrorMM"] = error;
    state.counters["score"] = score;
}
BENCHMARK(BM_QuorSuperimposition)->Unit(benchmark::kMillisecond)->Iterations(2);

#ifdef QUOR_BENCH_ITK
void BM_ItkRigidRegistration(benchmark::State& state)
{
    // The same kept phantoms, truth and cube as the run above, so the two corner errors can be
    // compared directly.
    const auto base = superimpositionPhantom(false);
    const auto overlay = superimpositionPhantom(true);
    const core::Mat4 truth = *superimpositionTruth().matrix(*base, *overlay);
    double error = 0.0;
    for (auto _ : state)
        error = cornerErrorMM(itkRigidRegistration(*base, *overlay, kCentre, kRegionMM), truth, kCentre);
    state.counters["cornerErrorMM"] = error;
}
BENCHMARK(BM_ItkRigidRegistration)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

} // namespace

comparison::SuperimpositionTransform superimpositionTruth() { return {{2.5, -3.0, 1.5}, {4.0, -3.0, 5.0}}; }

// Both phantoms are built on the first call, whichever is asked for, and callers then share them
// read-only. Each holds 48 million 16-bit voxels, about 96 MB, for the rest of the process.
std::shared_ptr<const volume::Volume> superimpositionPhantom(bool overlay)
{
    static const auto base = makePhantom(blobs());
    static const auto seen = [] {
        // Isotropic blobs stay blobs under a rotation: the overlay's blob at Q shows the base's at R Q + t.
        const comparison::SuperimpositionTransform t = superimpositionTruth();
        // Solving P = R Q + t for Q gives the transpose of R times (P - t), a rotation's inverse
        // being its transpose. The translation has to come off before the rotation is undone.
        const volume::Mat3 inverse = comparison::rotationMatrixFromDegrees(t.rotationDeg).transposed();
        std::vector<Blob> moved = blobs();
        for (Blob& b : moved)
            b.centre = inverse * (b.centre - t.translationMM);
        return makePhantom(moved);
    }();
    return overlay ? seen : base;
}

// The distance between two affine maps is a convex function of the point, so over the cube it
// peaks at a corner and eight points are enough. Bits 0, 1 and 2 of `corner` choose the sign in x,
// y and z: corner 5 around (60, 60, 45) is (90, 30, 75). The 30 mm is half of kRegionMM and has to
// change with it.
double cornerErrorMM(const core::Mat4& found, const core::Mat4& truth, const core::Vec3& centre)
{
    double worst = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        const core::Vec3 p = centre + core::Vec3{corner & 1 ? 30.0 : -30.0, corner & 2 ? 30.0 : -30.0,
                                                 corner & 4 ? 30.0 : -30.0};
        worst = std::max(worst, (found.transformPoint(p) - truth.transformPoint(p)).length());
    }
    return worst;
}

} // namespace quor::bench

BENCHMARK_MAIN();
