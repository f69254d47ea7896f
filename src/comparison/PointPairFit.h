// SPDX-License-Identifier: LicenseRef-Quor
// Solving the superimposition from landmark pairs.
#pragma once

#include "comparison/SuperimpositionRecords.h"

#include <optional>
#include <span>
#include <vector>

namespace quor::volume {
struct Volume;
}

namespace quor::comparison {

/// A transform solved from point pairs with its quality.
struct PointPairSolution {
    SuperimpositionTransform transform;
    SuperimpositionFit fit;
};

/// The rigid fit of the pairs' overlay points (centred patient points, the source) onto
/// their base points (the target), as a superimposition transform. Nothing with fewer than
/// three pairs, when the fit or the angles fail, or when either point set spreads less
/// than 1 mm across its main line (second singular value of the centred points): points
/// on one line leave the turn about that line undetermined.
std::optional<PointPairSolution> solvePointPairs(const volume::Volume& base, const volume::Volume& overlay,
                                                 std::span<const SuperimpositionPointPair> pairs);

/// The second largest singular value (mm) of the points around their centroid.
double secondSingularValue(std::span<const core::Vec3> points);

/// For each pair, |M * baseMM - overlayMM| in overlay millimetres under `transform`; empty
/// when there is no base-to-overlay matrix.
std::vector<double> pairResiduals(const SuperimpositionTransform& transform, const volume::Volume& base,
                                  const volume::Volume& overlay, std::span<const SuperimpositionPointPair> pairs);

} // namespace quor::comparison
