// SPDX-License-Identifier: LicenseRef-Quor
#include "render/ExplodeScene.h"

#include "core/FloatConversions.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quor::render {

namespace {

// Builds the data for one explode frame. makeExplodeScene drives it: the displayed factor becomes
// a travel in millimetres, which displaces the parts and widens the camera, and then the uniform
// block is filled and the teeth are grouped. buildToothGroups relies on the order
// buildExplodeParts leaves, teeth sorted by label with the jaws last. ExplodeSpring and
// SceneSignature stand apart and keep their own state between calls.
Float3 componentMin(Float3 a, Float3 b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}

Float3 componentMax(Float3 a, Float3 b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

/// A point's part across `up`.
Float3 across(Float3 point, Float3 up)
{
    // Removes the projection onto `up`; the result is perpendicular only when `up` has unit
    // length.
    return point - up * up.dot(point);
}

} // namespace

float explodeDistance(const std::optional<VolumeFraming>& framing, Float3 physicalSizeMM)
{
    // A framing with half height 50 and radius 40 gives a size of 100 and a travel of 40 mm; the
    // cap takes over from a size of 150.
    const float size = framing ? 2.0f * std::max(framing->halfVertical, framing->radiusHorizontal)
                               : physicalSizeMM.maxComponent();
    return std::min(0.4f * size, 60.0f);
}

std::vector<ExplodePartRaw> buildExplodeParts(std::span<const anatomy::ExplodeTooth> teeth, Float3 up,
                                              Float3 physicalSizeMM, float amountMM)
{
    std::vector<anatomy::ExplodeTooth> sorted(teeth.begin(), teeth.end());
    // Grouping by quadrant needs label order, and the cut below then drops the highest labels.
    // Equal labels keep their input order.
    std::ranges::stable_sort(sorted, {}, &anatomy::ExplodeTooth::label);
    // The shader's table holds 32 teeth; a mask never has more distinct tooth labels.
    if (sorted.size() > static_cast<std::size_t>(kExplodeMaxTeeth))
        sorted.resize(static_cast<std::size_t>(kExplodeMaxTeeth));

    Float3 mean;
    for (const anatomy::ExplodeTooth& tooth : sorted)
        mean += core::toFloat3(tooth.centerMM);
    if (!sorted.empty())
        mean = mean / static_cast<float>(sorted.size());
    const Float3 archCentre = across(mean, up);

    std::vector<ExplodePartRaw> parts;
    parts.reserve(sorted.size() + 2);
    for (const anatomy::ExplodeTooth& tooth : sorted) {
        // Both points are flattened across `up`, so a tooth's height does not affect its outward
        // direction.
        const Float3 radial = across(core::toFloat3(tooth.centerMM), up) - archCentre;
        const float length = radial.length();
        // A tooth at the arch centre has no usable direction and the division would blow up, so it
        // moves along `up` only. A lone tooth is its own centre and takes this path.
        const Float3 outward = length > 0.001f ? radial / length : Float3{};
        const float side = tooth.upper ? 1.0f : -1.0f;
        ExplodePartRaw part;
        // With 60 mm an upper tooth moves 18 mm up and 30 mm outward, while its jaw moves 30 mm
        // up, so the two separate.
        part.offset = up * (0.3f * side * amountMM) + outward * (0.5f * amountMM);
        part.boxMin = core::toFloat3(tooth.boxMinMM);
        part.boxMax = core::toFloat3(tooth.boxMaxMM);
        part.label = tooth.label;
        parts.push_back(part);
    }
    const float half = amountMM / 2.0f;
    // The jaws must follow the teeth, because their labels below 3 end the tooth count in
    // buildToothGroups. Each jaw's box is the whole volume.
    for (const auto& [direction, label] : {std::pair{1.0f, 2u}, std::pair{-1.0f, 1u}}) {
        ExplodePartRaw jaw;
        jaw.offset = up * (direction * half);
        jaw.boxMin = {};
        jaw.boxMax = physicalSizeMM;
        jaw.label = label;
        parts.push_back(jaw);
    }
    return parts;
}

std::vector<ExplodeGroupRaw> buildToothGroups(std::span<const ExplodePartRaw> parts, VolumeRaymarchUniforms& uniforms)
{
    std::vector<ExplodeGroupRaw> groups;
    if (parts.empty())
        return groups;
    uniforms.partCount = static_cast<std::int32_t>(parts.size());
    // The first displaced box seeds the union, so no sentinel extremes are needed. For a 100 mm
    // height along `up` and an amount of 40, the jaw boxes span -20 to 80 and 20 to 120, so the
    // ray box must cover at least -20 to 120.
    Float3 low = parts.front().boxMin + parts.front().offset;
    Float3 high = parts.front().boxMax + parts.front().offset;
    for (const ExplodePartRaw& part : parts) {
        low = componentMin(low, part.boxMin + part.offset);
        high = componentMax(high, part.boxMax + part.offset);
    }
    uniforms.rayBoxMinMM = low;
    uniforms.rayBoxMaxMM = high;

    std::int32_t teeth = 0;
    // Counts only the leading run of teeth; a tooth placed after a jaw would be missed.
    while (teeth < static_cast<std::int32_t>(parts.size()) && parts[static_cast<std::size_t>(teeth)].label >= 3)
        ++teeth;
    uniforms.teethCount = teeth;

    for (std::int32_t i = 0; i < teeth; ++i) {
        const ExplodePartRaw& part = parts[static_cast<std::size_t>(i)];
        // Eight labels share a quadrant: 3 to 10 give 0, 11 to 18 give 1, and 27 to 34 give 3.
        // Comparing with the open group's first tooth is enough because the labels are sorted.
        const std::uint32_t quadrant = (part.label - 3) / 8;
        const bool continues = !groups.empty() &&
                               (parts[static_cast<std::size_t>(groups.back().first)].label - 3) / 8 == quadrant;
        if (!continues) {
            if (groups.size() == static_cast<std::size_t>(kExplodeMaxGroups))
                break; // labels above 34 are not teeth of a mask; the table has four quadrants
            ExplodeGroupRaw group;
            group.first = i;
            group.boxMin = part.boxMin + part.offset;
            group.boxMax = part.boxMax + part.offset;
            groups.push_back(group);
        }
        ExplodeGroupRaw& group = groups.back();
        // `end` is exclusive, so a group covers the indices from `first` up to but not including
        // `end`.
        group.end = i + 1;
        group.boxMin = componentMin(group.boxMin, part.boxMin + part.offset);
        group.boxMax = componentMax(group.boxMax, part.boxMax + part.offset);
    }
    uniforms.groupCount = static_cast<std::int32_t>(groups.size());
    return groups;
}

VolumeCamera explodeCamera(const Float3x3& rotation, float zoom, float aspect,
                           const std::optional<VolumeFraming>& framing, Float3 physicalSizeMM, float amountMM)
{
    // Works on a copy, so the caller's framing stays as it was. Without a framing the amount has
    // no effect on the camera.
    std::optional<VolumeFraming> widened = framing;
    if (widened) {
        widened->halfVertical += amountMM / 2.0f;
        widened->radiusHorizontal += amountMM / 2.0f;
    }
    return VolumeCamera::make(rotation, zoom, aspect, widened, physicalSizeMM);
}

std::int32_t explodeMaxSteps(float largestExtentMM)
{
    const float steps = std::trunc(largestExtentMM * 4.0f / 0.6f) + 1.0f;
    // The negated test also catches NaN and positive infinity, which must not reach the integer
    // cast. An extent of 100 mm gives trunc(666.67) + 1 = 667 steps.
    if (!(steps < 8192.0f))
        return 8192;
    return std::max(static_cast<std::int32_t>(steps), 2);
}

DensityMap explodeDensityCalib(std::optional<float> denseHU)
{
    return denseHU ? densityMapForDenseLevel(*denseHU) : kIdentityDensityMap;
}

ExplodeScene makeExplodeScene(const ExplodeSceneInputs& in)
{
    ExplodeScene scene;
    scene.amountMM = explodeDistance(in.framing, in.physicalSizeMM) * in.displayExplode;
    // Without a mask, or when almost closed, the part list stays empty; that also zeroes
    // planAmountMM and leaves the groups empty.
    if (in.hasMask && scene.amountMM > 0.01f)
        scene.parts = buildExplodeParts(in.maskTeeth, in.maskUp, in.physicalSizeMM, scene.amountMM);
    scene.planAmountMM = scene.parts.empty() ? 0.0f : scene.amountMM / 2.0f;
    scene.camera = explodeCamera(in.rotation, in.zoom, in.aspect, in.framing, in.physicalSizeMM, scene.amountMM);

    VolumeRaymarchUniforms& u = scene.uniforms;
    const VolumeCamera& camera = scene.camera;
    u.cameraPosMM = camera.position();
    // Right and up carry the half extents of the view, while forward stays unscaled.
    u.cameraRightMM = camera.right * camera.halfWidth;
    u.cameraUpMM = camera.up * camera.halfHeight;
    u.cameraForwardMM = camera.forward;
    u.volumeMinMM = {};
    u.volumeMaxMM = in.physicalSizeMM;
    u.invVoxelSpacing = {1.0f / in.voxelSpacingMM.x, 1.0f / in.voxelSpacingMM.y, 1.0f / in.voxelSpacingMM.z};
    u.clipOriginMM = {};
    u.clipNormalMM = {1, 0, 0};
    u.clipEnabled = 0;
    u.rescaleSlope = in.rescaleSlope;
    u.rescaleIntercept = in.rescaleIntercept;
    // explodeMaxSteps divides by the same 0.6, so the two values must change together.
    u.stepMM = 0.6f;
    u.maxSteps = explodeMaxSteps(in.physicalSizeMM.maxComponent());
    u.opacityScale = 1.5f;
    u.tfHuMin = in.tfHuMin;
    u.tfHuMax = in.tfHuMax;
    u.enableShading = in.enableShading ? 1 : 0;
    u.enableJitter = 1;
    u.ambient = 0.25f;
    u.panX = in.panNDC.x;
    u.panY = in.panNDC.y;
    u.depthScale = 1.0f / (2.0f * camera.distance);
    u.isMonochrome1 = in.isMonochrome1 ? 1u : 0u;
    u.xrayMode = 0;
    u.transparentBG = 1;
    u.cinematic = 0;
    u.fxCutaway = 0;
    u.fxDepthHue = 0.0f;
    u.fxAirHighlight = 0;
    u.lightAzimuthRad = 1.043f;
    u.overlayMatrix = Float4x4::identity();
    u.overlayTint = {0, 1, 1};
    u.overlayMix = 0.0f;
    u.overlayRescaleSlope = 1.0f;
    u.overlayRescaleIntercept = 0.0f;
    u.overlayEnabled = 0;
    u.surfaceMaterial = 0;
    u.densityCalib = explodeDensityCalib(in.denseHU);
    u.smoothLOD = in.smoothing.lod;
    u.smoothDetailLo = in.smoothing.detailLo;
    u.smoothDetailHi = in.smoothing.detailHi;
    u.metalLOD = in.smoothing.metalLOD;
    u.metalDetailLo = in.smoothing.metalDetailLo;
    u.metalDetailHi = in.smoothing.metalDetailHi;
    // These zeros describe a scene without parts. buildToothGroups overwrites them only when there
    // are parts, so it has to run after this block.
    u.partCount = 0;
    u.rayBoxMinMM = {};
    u.rayBoxMaxMM = {};
    u.teethCount = 0;
    u.groupCount = 0;
    u.lensCenter = {};
    u.lensEnabled = 0;
    u.lensAspect = 1.0f;
    u.lensRadius = 0.0f;
    u.lensXray = 0;
    u.lensTfHuMin = 0.0f;
    u.lensTfHuMax = 1.0f;
    u.lensSmoothLOD = 0.0f;
    u.lensDetailLo = 0.0f;
    u.lensDetailHi = 0.0f;
    u.lensMetalLOD = 0.0f;
    u.lensMetalLo = 0.0f;
    u.lensMetalHi = 0.0f;
    u.lensSurfaceMaterial = 0;
    u.teethMode = 0;
    u.teethLabel = 0;
    u.enamelTeethOnly = 0;
    u.teethMaskMinMM = {};
    u.teethMaskMaxMM = {};
    u.teethBoxMinMM = {};
    u.teethBoxMaxMM = {};
    u.overlayDensityMap = kIdentityDensityMap;
    u.airwayColor = 0;
    u.xrayDensityCalib = kIdentityDensityMap;
    scene.groups = buildToothGroups(scene.parts, u);
    return scene;
}

bool ExplodeSpring::step(double now, float target)
{
    double dt = lastTime > 0.0 ? now - lastTime : 1.0 / 60.0;
    // The cap keeps a long pause between frames from turning into one large jump.
    dt = std::min(dt, 1.0 / 30.0);
    lastTime = now;
    const auto step = static_cast<float>(dt);
    // Velocity is updated first and the new value moves the position, which keeps the integration
    // stable. From rest at 0 towards 1, a 1/60 s step gives velocity 2 and display 0.033.
    velocity += step * (120.0f * (target - display) - 20.0f * velocity);
    display += step * velocity;
    // The spring is slightly underdamped and can cross the target while still moving, so distance
    // alone does not prove rest.
    const bool settled = std::abs(velocity) < 0.0001f && std::abs(target - display) < 0.0001f;
    if (settled) {
        display = target;
        velocity = 0.0f;
    }
    return settled;
}

// Feeds the value in byte by byte, lowest first, so the result does not depend on the machine's
// byte order; the multiplication wraps at 64 bits. The other overloads end up here, so an int 1
// and a true hash alike.
SceneSignature& SceneSignature::add(std::uint64_t value)
{
    for (int byte = 0; byte < 8; ++byte) {
        m_hash ^= (value >> (8 * byte)) & 0xffu;
        m_hash *= 1099511628211ull;
    }
    return *this;
}

// Hashes the bit pattern, so 0.0 and -0.0 count as different although they compare equal.
SceneSignature& SceneSignature::add(float value)
{
    return add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(value)));
}

} // namespace quor::render
