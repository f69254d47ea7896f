// SPDX-License-Identifier: LicenseRef-Quor
#include "comparison/PointPairFit.h"

#include "core/RigidFit.h"
#include "volume/Volume.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quor::comparison {
namespace {

// Solves a rigid superimposition from landmark pairs and measures how closely a transform maps
// them. The solver centres both point sets, tests their spread through the eigenvalues of a
// scatter matrix, runs the fit and splits its matrix into angles and a translation. The spread
// test works in double precision while the fit takes floats, so each point is held in both forms.
// The fit runs from overlay to base, but residuals are measured from base to overlay.
constexpr double kMinimumSpreadMM = 1.0;

core::Float3 narrow(const core::Vec3& v)
{
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// Eigenvalues of a symmetric 3x3 matrix, largest first (trigonometric closed form).
std::array<double, 3> symmetricEigenvalues(const std::array<std::array<double, 3>, 3>& a)
{
    const double p1 = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    // The trace is the sum of the eigenvalues, so q is their mean.
    const double q = (a[0][0] + a[1][1] + a[2][2]) / 3.0;
    // This equals the sum of (eigenvalue - q) squared; the off-diagonal squares count twice
    // because the matrix is symmetric.
    const double p2 = (a[0][0] - q) * (a[0][0] - q) + (a[1][1] - q) * (a[1][1] - q) + (a[2][2] - q) * (a[2][2] - q) +
                      2.0 * p1;
    const double p = std::sqrt(p2 / 6.0);
    // Zero p means a multiple of the identity, where all three eigenvalues equal q and the
    // division by p below would fail.
    if (!(p > 0.0))
        return {q, q, q};
    std::array<std::array<double, 3>, 3> b{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            b[i][j] = (a[i][j] - (i == j ? q : 0.0)) / p;
    const double det = b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) -
                       b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                       b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
    // Rounding can push det / 2 just past 1, where acos gives NaN. The result lies in [0, pi/3],
    // which fixes the order of the roots below.
    const double phi = std::acos(std::clamp(det / 2.0, -1.0, 1.0)) / 3.0;
    const double largest = q + 2.0 * p * std::cos(phi);
    const double smallest = q + 2.0 * p * std::cos(phi + 2.0 * std::numbers::pi / 3.0);
    // The middle value follows from the trace. For diag(4, 1, 1), q = 2, p = 1 and phi = 0, giving
    // 4, then 6 - 4 - 1 = 1, and 1.
    return {largest, 3.0 * q - largest - smallest, smallest};
}

} // namespace

double secondSingularValue(std::span<const core::Vec3> points)
{
    if (points.empty())
        return 0.0;
    core::Vec3 centroid;
    for (const core::Vec3& p : points)
        centroid += p;
    centroid = centroid / static_cast<double>(points.size());
    std::array<std::array<double, 3>, 3> scatter{};
    for (const core::Vec3& p : points) {
        const core::Vec3 d = p - centroid;
        const double c[3] = {d.x, d.y, d.z};
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                scatter[i][j] += c[i] * c[j];
    }
    // Eigenvalues of the scatter matrix are the squared singular values of the centred points;
    // rounding may leave a tiny negative one. The scatter is a sum, not a mean: (3,0,0), (-3,0,0),
    // (0,2,0) and (0,-2,0) give diag(18, 8, 0) and a result of about 2.83.
    return std::sqrt(std::max(symmetricEigenvalues(scatter)[1], 0.0));
}

std::optional<PointPairSolution> solvePointPairs(const volume::Volume& base, const volume::Volume& overlay,
                                                 std::span<const SuperimpositionPointPair> pairs)
{
    if (pairs.size() < 3)
        return std::nullopt;
    std::vector<core::Vec3> sourceMM, targetMM;
    std::vector<core::Float3> source, target;
    for (const SuperimpositionPointPair& pair : pairs) {
        // Index i must mean the same pair in all four vectors, since the fit matches source to
        // target by position.
        sourceMM.push_back(centeredPatientPoint(overlay, pair.overlayMM));
        targetMM.push_back(centeredPatientPoint(base, pair.baseMM));
        source.push_back(narrow(sourceMM.back()));
        target.push_back(narrow(targetMM.back()));
    }
    // Either set alone can be nearly collinear, so both are tested; the negated form also rejects
    // a NaN spread.
    if (!(secondSingularValue(sourceMM) >= kMinimumSpreadMM) || !(secondSingularValue(targetMM) >= kMinimumSpreadMM))
        return std::nullopt;
    const auto fit = core::fitRigidTransform(source, target);
    if (!fit)
        return std::nullopt;
    const core::Float4x4& m = fit->transform;
    // Elements are addressed as (row, column): the first three columns hold the rotation and
    // column 3 the translation read below.
    const auto rotation = volume::Mat3::fromColumns({m.at(0, 0), m.at(1, 0), m.at(2, 0)},
                                                    {m.at(0, 1), m.at(1, 1), m.at(2, 1)},
                                                    {m.at(0, 2), m.at(1, 2), m.at(2, 2)});
    const auto angles = rotationDegreesFromMatrix(rotation);
    if (!angles)
        return std::nullopt;
    PointPairSolution solution;
    solution.transform.rotationDeg = *angles;
    solution.transform.translationMM = {m.at(0, 3), m.at(1, 3), m.at(2, 3)};
    solution.fit = {fit->rms, fit->maximumError, static_cast<int>(pairs.size())};
    return solution;
}

std::vector<double> pairResiduals(const SuperimpositionTransform& transform, const volume::Volume& base,
                                  const volume::Volume& overlay, std::span<const SuperimpositionPointPair> pairs)
{
    const auto m = transform.matrix(base, overlay);
    std::vector<double> residuals;
    if (!m)
        return residuals;
    residuals.reserve(pairs.size());
    // Uses the pairs' own coordinates, not the centred points of the fit; results keep the order
    // of the pairs.
    for (const SuperimpositionPointPair& pair : pairs)
        residuals.push_back((m->transformPoint(pair.baseMM) - pair.overlayMM).length());
    return residuals;
}

} // namespace quor::comparison
