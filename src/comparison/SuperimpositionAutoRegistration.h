// SPDX-License-Identifier: LicenseRef-Quor
// Automatic superimposition: sampling the base, scoring a candidate, the coarse-to-fine search.
#pragma once

#include "comparison/SuperimpositionTransform.h"

#include <array>
#include <atomic>
#include <expected>
#include <functional>
#include <span>
#include <vector>

namespace quor::volume {
struct Volume;
}

/// The rigid registration of an overlay volume onto a base volume by normalised
/// cross-correlation of intensities in a cube around a point of the base. Every function
/// is pure over its value arguments and may run on any thread; the search reads only its
/// arguments and the cancellation flag.
namespace quor::comparison::SuperimpositionAutoRegistration {

/// A point of the base (volume mm) with its base value (stored units, a whole number).
struct Sample {
    core::Vec3 posMM;
    double baseValue = 0.0;
};

enum class Failure { notEnoughOverlap, cancelled };

struct Result {
    SuperimpositionTransform transform;
    double score = 0.0;        ///< similarity reached (finest level)
    double initialScore = 0.0; ///< similarity of the starting transform (coarsest level)
    int sampleCount = 0;       ///< samples of the finest level
};

/// The usable cylinder of a CBCT reconstruction, in the volume's millimetres: its axis
/// runs along the voxel axis closest to the patient's head-foot direction.
struct FieldOfView {
    int verticalAxis = 2;
    core::Vec3 centerMM;
    double halfHeightMM = 0.0;
    std::array<double, 2> radiiMM{}; ///< the two other axes, in increasing axis order

    bool contains(const core::Vec3& pointMM) const;
};

FieldOfView fieldOfView(const volume::Volume& volume);

/// Base samples on a grid of `stepMM` over the cube of edge `sizeMM` around `centerMM`
/// clipped to the volume (z outermost, x innermost); the step grows by the cube root of
/// the excess when the grid would exceed `budget` points (budget above 0). Points outside
/// the field of view or at -500 HU and below (air) are left out.
std::vector<Sample> sampleBase(const volume::Volume& base, int budget, const core::Vec3& centerMM, double sizeMM,
                               double stepMM);

/// Normalised cross-correlation of the base values with the overlay's values at the samples
/// carried by `candidate`, over the samples that land inside the overlay and its field of
/// view; minus infinity with fewer than 100 of them or no variation. Sums run in doubles
/// over fixed blocks of samples in list order, so the result does not depend on threads.
double score(std::span<const Sample> samples, const volume::Volume& base, const volume::Volume& overlay,
             const SuperimpositionTransform& candidate);

/// One level of the search: sample grid step, first translation and rotation steps, budget.
struct Stage {
    double sampleStepMM = 0.0;
    double translationStepMM = 0.0;
    double rotationStepDeg = 0.0;
    int sampleBudget = 0;
};

inline constexpr std::array<Stage, 3> kStages{{{4.0, 6.0, 4.0, 12000}, {2.0, 2.0, 1.5, 40000}, {1.0, 0.8, 0.6, 80000}}};

/// What the search samples and scores with; `run` passes the two functions above.
struct SearchFunctions {
    std::function<std::vector<Sample>(const Stage&)> sample;
    std::function<double(std::span<const Sample>, const SuperimpositionTransform&)> score;
};

/// The coordinate search from `start` over the stages: per pass each of the six parameters
/// (translation x, y, z, then rotation x, y, z) tries + step, then - step, taking the first
/// strictly better candidate; a pass without improvement halves both steps; a stage ends when
/// both steps are at their minimums (0.2 x sample step, 0.05 degrees) or after 60 passes.
/// `cancelled` is read before each stage and each pass.
std::expected<Result, Failure> search(const SuperimpositionTransform& start, std::span<const Stage> stages,
                                      const SearchFunctions& functions, const std::atomic<bool>& cancelled);

/// The search over `kStages` with `sampleBase` and `score` of the two volumes.
std::expected<Result, Failure> run(const volume::Volume& base, const volume::Volume& overlay,
                                   const SuperimpositionTransform& start, const core::Vec3& centerMM, double sizeMM,
                                   const std::atomic<bool>& cancelled);

} // namespace quor::comparison::SuperimpositionAutoRegistration
