// SPDX-License-Identifier: LicenseRef-Quor
// What the explode view's ray-marching pass is given: the explode travel, the displaced
// jaw and tooth parts, the tooth groups, the camera, the uniform block, the explode spring
// and the scene signature that decides whether the scene is drawn again.
#pragma once

#include "anatomy/ToothComponents.h"
#include "render/Float3.h"
#include "render/FloatMatrix.h"
#include "render/VolumeCamera.h"
#include "render/VolumeRaymarchUniforms.h"
#include "render/VolumeRenderParams.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quor::render {

/// The tables of "fs_volume" hold at most 32 teeth (labels 3...34) and the two jaws, in
/// at most four groups (one per quadrant).
inline constexpr int kExplodeMaxTeeth = 32;
inline constexpr int kExplodeMaxParts = kExplodeMaxTeeth + 2;
inline constexpr int kExplodeMaxGroups = 4;

/// The explode renderer's inputs for one scene (lengths in mm of the volume box).
struct ExplodeSceneInputs {
    Float3 physicalSizeMM{1, 1, 1};
    Float3 voxelSpacingMM{1, 1, 1};
    float rescaleSlope = 1.0f;
    float rescaleIntercept = 0.0f;
    bool isMonochrome1 = false;
    /// The dense level (HU) of the texture's density calibration, when it has one.
    std::optional<float> denseHU;
    float tfHuMin = 0.0f;
    float tfHuMax = 1.0f;
    Float3x3 rotation = Float3x3::identity();
    float zoom = 1.0f;
    Float2 panNDC;
    float aspect = 1.0f;
    std::optional<VolumeFraming> framing;
    bool enableShading = true;
    VolumeSmoothing smoothing;
    bool hasMask = false;
    std::vector<anatomy::ExplodeTooth> maskTeeth;
    Float3 maskUp{0, 0, 1};
    /// The animated explode factor actually drawn (0 closed, 1 apart).
    float displayExplode = 0.0f;
};

/// Everything one scene pass draws with.
struct ExplodeScene {
    float amountMM = 0.0f;     ///< H: explode distance x displayed factor
    float planAmountMM = 0.0f; ///< how far implants and canals move: H / 2 with parts, else 0
    VolumeCamera camera;
    VolumeRaymarchUniforms uniforms;
    std::vector<ExplodePartRaw> parts;
    std::vector<ExplodeGroupRaw> groups;
};

/// The full explode travel: 0.4 x S capped at 60 mm, S the largest physical extent, or
/// with a framing twice the larger of its half height and horizontal radius.
float explodeDistance(const std::optional<VolumeFraming>& framing, Float3 physicalSizeMM);

/// The displaced parts for a displacement amount H (> 0.01 mm): the teeth by label (at
/// most 32), each lifted or lowered by 0.3 H along `up` and moved 0.5 H away from the arch
/// centre, then the upper jaw (label 2, +H/2 along up) and the lower jaw (label 1, -H/2).
std::vector<ExplodePartRaw> buildExplodeParts(std::span<const anatomy::ExplodeTooth> teeth, Float3 up,
                                              Float3 physicalSizeMM, float amountMM);

/// Writes `partCount`, the ray box, `teethCount` and `groupCount` and returns the runs of
/// teeth of one quadrant (at most four); nothing is written for an empty part list.
std::vector<ExplodeGroupRaw> buildToothGroups(std::span<const ExplodePartRaw> parts, VolumeRaymarchUniforms& uniforms);

/// The camera of the explode view; with a framing the framed region widens by H / 2 on
/// every side, so the parts stay in view as they fly apart.
VolumeCamera explodeCamera(const Float3x3& rotation, float zoom, float aspect,
                           const std::optional<VolumeFraming>& framing, Float3 physicalSizeMM, float amountMM);

/// clamp(trunc(4 E / 0.6) + 1, 2, 8192) in single precision, E the largest extent.
std::int32_t explodeMaxSteps(float largestExtentMM);

/// (300, 1, 1 / max((dense - 300) / 1700, 0.2), 300) with a calibration, else the identity.
DensityMap explodeDensityCalib(std::optional<float> denseHU);

/// The parts, groups, camera and every field of the uniform block for one scene.
ExplodeScene makeExplodeScene(const ExplodeSceneInputs& inputs);

/// The explode degree's damped spring (stiffness 120, damping 20 per second).
struct ExplodeSpring {
    float display = 0.0f;
    float velocity = 0.0f;
    double lastTime = 0.0; ///< seconds of the previous step; 0 = none since a reset

    /// One frame at `now` towards `target`: dt is the time since the previous step (1/60 s
    /// for the first), at most 1/30 s. Snaps and returns true once both the distance and
    /// the speed are below 0.0001.
    bool step(double now, float target);
};

/// An order-dependent 64-bit hash (FNV-1a) of the values that make a scene.
class SceneSignature {
public:
    SceneSignature& add(std::uint64_t value);
    SceneSignature& add(float value);
    SceneSignature& add(bool value) { return add(std::uint64_t{value ? 1u : 0u}); }
    SceneSignature& add(int value) { return add(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))); }
    SceneSignature& add(const void* identity) { return add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(identity))); }
    std::int64_t value() const { return static_cast<std::int64_t>(m_hash); }

private:
    std::uint64_t m_hash = 14695981039346656037ull;
};

} // namespace quor::render
