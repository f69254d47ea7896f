// SPDX-License-Identifier: LicenseRef-Quor
// The implant checks the workspace runs after every implant edit: one implant, and a
// plan of ten, in a 512 x 512 x 512 volume (0.2 mm) with a matching label grid, a
// root map and two canals. The evaluation must finish within a frame or two so a
// drag shows its verdict while it moves.
#include "planning/ImplantPlanEvaluation.h"
#include "planning/NerveCanal.h"
#include "planning/ToothRootMap.h"
#include "volume/Volume.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

using quor::core::Vec3;
using namespace quor;

// 512 voxels of 0.2 mm span 102.4 mm, which is why 51.2 mm is the centre throughout the scene.
constexpr int kSize = 512;
constexpr double kSpacing = 0.2;

/// A horseshoe of bone (1000 HU) 12 mm thick around the centre, air elsewhere, with
/// teeth labelled along the arch and the canals inside the bone.
struct Scene {
    std::shared_ptr<volume::Volume> volume = std::make_shared<volume::Volume>();
    std::shared_ptr<anatomy::SegmentationResult> labels = std::make_shared<anatomy::SegmentationResult>();
    std::shared_ptr<planning::ToothRootMap> rootMap;
    std::vector<planning::NerveCanal> canals;

    // Distance in mm, within the slice plane, from a circle of radius 35 mm around the volume's
    // centre. The point (96.2, 51.2) lies 45 mm out and gives 10.
    static double archDistance(double x, double y)
    {
        const double radius = std::hypot(x - 51.2, y - 51.2);
        return std::abs(radius - 35.0);
    }

    Scene()
    {
        volume->cols = volume->rows = volume->slices = kSize;
        volume->voxelSpacing = {kSpacing, kSpacing, kSpacing};
        volume->rescaleIntercept = -1024.0;
        // All voxels start as air: 24 with the intercept of -1024 is -1000 HU. Bone is stored as
        // 2024, which is 1000 HU.
        std::vector<std::uint16_t> voxels(static_cast<std::size_t>(kSize) * kSize * kSize, 24);
        // 256 x 256 label cells per slice: half the volume's resolution in x and y, but the full
        // 512 slices in z.
        const std::size_t cellsPerSlice = 65536;
        labels->classes.assign(cellsPerSlice * kSize, 0);
        labels->field = anatomy::SegmentationField{256, 256, 0, 0, 0, kSize};
        labels->nose = labels->pulp = labels->palate = anatomy::VoxelBits(labels->classes.size());
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // 6 mm to either side of the circle makes the 12 mm of bone. In z the bone fills
                // slices 100 to 399, from 20 to 80 mm.
                if (archDistance(x * kSpacing, y * kSpacing) > 6.0)
                    continue;
                for (int z = 100; z < 400; ++z)
                    voxels[(static_cast<std::size_t>(z) * kSize + static_cast<std::size_t>(y)) * kSize +
                           static_cast<std::size_t>(x)] = 2024;
            }
        for (int z = 0; z < kSize; ++z)
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    // A label cell spans two voxels, hence the factor 2: cell 128 lies at 51.2 mm.
                    // The limits in d and z repeat those of the bone, so labels and voxels cover
                    // the same region.
                    const double d = archDistance(x * 2 * kSpacing, y * 2 * kSpacing);
                    if (d > 6.0 || z < 100 || z >= 400)
                        continue;
                    const double angle = std::atan2(y - 128.0, x - 128.0);
                    // Adding 4.0 keeps the angle positive for fmod. Each 0.4 rad holds 0.25 rad of
                    // tooth and a 0.15 rad gap, about 8.8 mm and 5.3 mm along the circle. Teeth
                    // start at slice 250 (50 mm).
                    const bool tooth = z >= 250 && d < 3.0 && std::fmod(angle + 4.0, 0.4) < 0.25;
                    // Teeth get labels 31 to 38, one for each 0.4 rad, repeating after 3.2 rad;
                    // other bone gets 1. At angle 0.1 the remainder is 0.9, and 0.9 / 0.4 cuts to
                    // 2, giving 33.
                    labels->classes[cellsPerSlice * static_cast<std::size_t>(z) + 256 * static_cast<std::size_t>(y) +
                                    static_cast<std::size_t>(x)] =
                        static_cast<std::uint8_t>(tooth ? 31 + static_cast<int>(std::fmod(angle + 4.0, 3.2) / 0.4) : 1);
                }
        volume->data = volume::VoxelBuffer(std::move(voxels));
        volume->sliceRescaleTransforms.assign(kSize, volume::RescaleTransform{1.0, 0.0});
        // Built last because it takes the filled label grid and the volume's grid as input.
        rootMap = std::make_shared<planning::ToothRootMap>(
            planning::ToothRootMap::build(*labels, planning::VolumeGrid::of(*volume)));
        // Two canals mirrored about x = 51.2 mm, each with six points from 0.3 to 1.3 rad on the
        // 35 mm circle at z = 30 mm. The angle is measured from the +y axis.
        for (const double side : {-1.0, 1.0}) {
            planning::NerveCanal canal;
            for (int k = 0; k < 6; ++k) {
                const double angle = side * (0.3 + 0.2 * k);
                canal.pointsMM.push_back({51.2 + 35.0 * std::sin(angle), 51.2 + 35.0 * std::cos(angle), 30.0});
            }
            canals.push_back(std::move(canal));
        }
    }

    // Makes a plan over the shared volume, labels and root map. Implants stand upright on the
    // circle, 0.25 rad or 8.75 mm apart along it, from -1.2 rad to 1.05 rad for ten. Their centres
    // at z = 42 mm lie in bone, 12 mm above the level of the canals.
    planning::ImplantPlanEvaluation::Inputs inputs(int implantCount) const
    {
        planning::ImplantPlanEvaluation::Inputs in;
        in.volume = volume;
        in.segmentation = labels;
        in.rootMap = rootMap;
        in.canals = canals;
        for (int i = 0; i < implantCount; ++i) {
            planning::DentalImplant implant;
            implant.id = core::Uuid::random();
            const double angle = -1.2 + 0.25 * i;
            implant.centerMM = {51.2 + 35.0 * std::sin(angle), 51.2 + 35.0 * std::cos(angle), 42.0};
            implant.axisDirection = {0, 0, 1};
            in.implants.push_back(implant);
        }
        return in;
    }
};

// Built on the first call and shared by both benchmarks. Each calls it before its loop, so filling
// the volume is not timed.
const Scene& scene()
{
    static const Scene instance;
    return instance;
}

void evaluatePlan(benchmark::State& state)
{
    // The plan is assembled once, so the loop times the evaluation alone.
    const auto inputs = scene().inputs(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(planning::ImplantPlanEvaluation::evaluate(inputs));
    state.SetLabel(std::to_string(state.range(0)) + " implants, 512^3, masks and root map");
}
BENCHMARK(evaluatePlan)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times the root map build by itself; evaluatePlan receives a finished map and does not include
// this cost.
void buildRootMap(benchmark::State& state)
{
    const Scene& s = scene();
    for (auto _ : state)
        benchmark::DoNotOptimize(planning::ToothRootMap::build(*s.labels, planning::VolumeGrid::of(*s.volume)));
}
BENCHMARK(buildRootMap)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
