// SPDX-License-Identifier: LicenseRef-Quor
// Rotation maths of the 3-D camera: axis-angle, products, re-orthonormalising, quaternions.
#pragma once

#include "render/Float3.h"
#include "render/FloatMatrix.h"

#include <array>

namespace quor::view3d {

using render::Float2;
using render::Float3;
using render::Float3x3;

/// A unit quaternion (x, y, z, w) for interpolating camera orientations.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

/// Free functions over 3 x 3 column matrices. Pure; single precision unless said.
namespace CameraRotation {

/// The right-handed rotation by `angle` radians about `axis`; the identity for an axis not
/// longer than 1e-9.
Float3x3 axisAngle(float angle, Float3 axis);

Float3x3 multiply(const Float3x3& a, const Float3x3& b);
Float3x3 transposed(const Float3x3& m);
float determinant(const Float3x3& m);

/// The nearest proper rotation by Gram-Schmidt on the columns (forward kept, then down):
/// repeated drag steps and turntable frames multiply rounding errors, which this removes.
/// A degenerate matrix gives the identity.
Float3x3 orthonormalised(const Float3x3& m);

/// The unit quaternion of a rotation matrix (trace method).
Quaternion fromMatrix(const Float3x3& m);
Float3x3 toMatrix(const Quaternion& q);

/// Spherical interpolation along the shorter arc (q1 negated when q0 . q1 < 0), through the
/// sinc form that stays exact at a zero angle; normalised, the identity for a zero result.
Quaternion slerp(const Quaternion& q0, const Quaternion& q1, float t);

/// The animation curve of the camera: 2t^2 below t = 0.5, 1 - (2 - 2t)^2 / 2 from there.
float easeInOut(float t);

} // namespace CameraRotation

} // namespace quor::view3d
