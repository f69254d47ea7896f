// SPDX-License-Identifier: LicenseRef-Quor
// The rigid point-pair fit shared by every alignment (study superimposition, scan registration).
#pragma once

#include "core/Float3.h"
#include "core/FloatMatrix.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace quor::core {

/// The outcome of a rigid alignment of paired points. Plain value.
struct ScanRegistrationResult {
    /// How well an aligned scan lies on the CT surface; filled by the surface refinement only.
    struct SurfaceQuality {
        std::int64_t sampledCount = 0; ///< scan points checked against the surface
        std::int64_t coveredCount = 0; ///< of them within 1 mm of the surface
        std::int64_t matchedCount = 0; ///< of them within 3 mm
        std::optional<float> rms;          ///< RMS distance of the matched points, mm
        std::optional<float> maximumError; ///< largest distance among the matched points, mm
        bool operator==(const SurfaceQuality&) const = default;
    };

    /// Rotation R in columns 0-2 (fourth row 0) and translation in column 3:
    /// `transform * (source, 1)` = R * source + t, close to the paired target point.
    Float4x4 transform;
    float rms = 0.0f;          ///< root mean square of the residual distances, mm
    float maximumError = 0.0f; ///< largest residual distance, mm
    std::optional<SurfaceQuality> surfaceQuality;
};

/// The rotation and translation (no scale) that carry `source[i]` onto `target[i]` with the least
/// sum of squared distances: the closed-form quaternion solution on the centred cross-covariance,
/// all arithmetic in doubles. Nothing with fewer than three pairs, lists of different lengths,
/// no spread in the data or non-finite coordinates. Pure; callable from any thread.
/// Points on one line still give a result; the turn about that line is then arbitrary, so callers
/// that need a determined rotation check the spread themselves.
std::optional<ScanRegistrationResult> fitRigidTransform(std::span<const Float3> source,
                                                        std::span<const Float3> target);

/// The unit eigenvector of the largest eigenvalue of a symmetric 4x4 matrix (rows of doubles),
/// by cyclic Jacobi rotations; nothing when the matrix is (near) zero or not finite.
std::optional<std::array<double, 4>> largestEigenvector(const std::array<std::array<double, 4>, 4>& matrix);

} // namespace quor::core
