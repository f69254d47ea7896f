// SPDX-License-Identifier: LicenseRef-Quor
// The explode view's renderer: the volume with the jaws pulled apart and the teeth lifted
// out of their sockets, the plan moving with its jaw, a soft bloom, and the animated
// explode degree.
#pragma once

#include "anatomy/ToothComponents.h"
#include "core/Uuid.h"
#include "planning/DentalImplant.h"
#include "planning/NerveCanal.h"
#include "render/ExplodeScene.h"
#include "render/GpuFrameClock.h"
#include "render/TransferFunction.h"
#include "render/VolumeSkipTable.h"

#include <QtGui/QImage>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QOpenGLFunctions_4_5_Core;

namespace quor::volume {
struct Volume;
}

namespace quor::render {

class ByteVolumeTexture;
class PlanMeshRenderer;
class TransferFunctionTexture;
class VolumeTexture;

/// What the explode view hands its renderer; written on the main thread at any time and
/// picked up by the next frame.
struct ExplodeRendererInputs {
    std::shared_ptr<const VolumeTexture> volume;
    std::shared_ptr<const TransferFunctionTexture> transferFunction;
    Float3x3 rotation = Float3x3::identity();
    float zoom = 1.0f;
    Float2 panNDC;
    float targetExplode = 0.0f;
    bool enableShading = true;
    /// The explode mask (jaw sides 1 and 2, tooth labels 3...34), its teeth and up.
    std::shared_ptr<const ByteVolumeTexture> segMask;
    std::vector<anatomy::ExplodeTooth> maskTeeth;
    Float3 maskUp{0, 0, 1};
    std::optional<VolumeFraming> framing;
    VolumeSmoothing smoothing;
    std::vector<planning::NerveCanal> planCanals;
    std::vector<planning::DentalImplant> planImplants;
    /// Implant id (text form) -> whether it moves with the upper jaw.
    std::map<std::string, bool> implantUpper;
};

/// Draws the explode view into its own drawable (an RGBA8 colour texture the view shows),
/// through offscreen targets: the ray-marched scene (RGBA16F with a 32-bit float depth, the
/// plan meshes depth-tested against it), a half-size bloom (bright pass, horizontal and
/// vertical blur) and the composite over the background (0.04, 0.05, 0.06).
///
/// The explode degree follows `targetExplode` through a damped spring; the expensive scene and
/// bloom are drawn again only when their signature changes (camera, degree, inputs, size), so
/// a settled picture costs one composite pass, and the frame that settles the spring tells
/// the view to pause. Main thread only; every GL call runs as a job of `GpuContext`. Without a
/// context or shaders the renderer exists and draws nothing.
class AnatomyExplodeRenderer {
public:
    struct FrameResult {
        bool drawn = false;  ///< a frame was composited into the drawable
        bool settled = false; ///< the spring rests: the view may pause after this frame
    };

    AnatomyExplodeRenderer();
    ~AnatomyExplodeRenderer();
    AnatomyExplodeRenderer(const AnatomyExplodeRenderer&) = delete;
    AnatomyExplodeRenderer& operator=(const AnatomyExplodeRenderer&) = delete;

    ExplodeRendererInputs& inputs() { return m_inputs; }
    const ExplodeRendererInputs& inputs() const { return m_inputs; }

    /// The drawable's new size: aspect = width / height (1 without a positive height).
    void drawableSizeChanged(int width, int height);
    /// One frame at `nowSeconds` (a monotonic clock) into a drawable of `width` x `height`.
    /// Nothing is drawn (and the spring does not move) without volume, transfer function,
    /// context or a usable size; the view then keeps running.
    FrameResult drawFrame(double nowSeconds, int width, int height);
    /// Drops the targets, the plan meshes and the volume and transfer function, so an inactive
    /// view holds no GPU memory; the next frame makes the targets again, redraws the scene
    /// and restarts the spring's clock.
    void releaseResources();

    bool isAnimating() const { return m_isAnimating; }
    float displayExplode() const { return m_spring.display; }
    const ExplodeSpring& spring() const { return m_spring; }
    GpuFrameClock& frameClock() { return m_frameClock; }
    float aspect() const { return m_aspect; }
    /// The size the offscreen targets were made for; (0, 0) after a release.
    std::pair<int, int> targetSize() const { return {m_texWidth, m_texHeight}; }
    bool hasTargets() const { return m_scene.color != 0; }
    /// Scene passes drawn since creation (the expensive ray march).
    int scenePasses() const { return m_scenePasses; }
    /// The parameters of the last scene pass.
    const std::optional<ExplodeScene>& lastScene() const { return m_lastScene; }
    bool isUsable() const { return m_compositeProgram != 0; }

    unsigned int colorTexture() const { return m_drawable.color; }
    /// The last composited frame, top row first; null without one.
    QImage readImage() const;

    /// The teeth transfer function ("Зубы", -1000...4000 HU) the view bakes when it has none.
    static const TransferFunctionDefinition& explodeDefaultTransferFunction();
    /// A volume's voxel-to-patient matrix in single precision, column by column.
    static Float3x3 volumeOrientationFloat(const volume::Volume& volume);

    /// The scene signature of the current inputs for a displayed degree and size.
    std::int64_t sceneSignature(float displayExplode, int width, int height);

private:
    struct Target {
        unsigned int framebuffer = 0;
        unsigned int color = 0;
        unsigned int depth = 0;
        int width = 0;
        int height = 0;
    };

    void initialise(QOpenGLFunctions_4_5_Core& gl);
    void release(QOpenGLFunctions_4_5_Core& gl);
    void releaseTargets(QOpenGLFunctions_4_5_Core& gl);
    bool ensureTargets(QOpenGLFunctions_4_5_Core& gl, int width, int height, bool& reallocated);
    bool encodeFrame(QOpenGLFunctions_4_5_Core& gl, int width, int height);
    void encodeScene(QOpenGLFunctions_4_5_Core& gl, const ExplodeScene& scene);
    /// Brings the part tables up to date for `scene`; whether its ray march can use them.
    bool updatePartBlocks(QOpenGLFunctions_4_5_Core& gl, const ExplodeScene& scene);
    void releasePartBlocks(QOpenGLFunctions_4_5_Core& gl);
    void encodeBloom(QOpenGLFunctions_4_5_Core& gl);
    void encodeComposite(QOpenGLFunctions_4_5_Core& gl);
    ExplodeSceneInputs sceneInputs(float displayExplode, int width, int height) const;

    ExplodeRendererInputs m_inputs;

    // Made once on the GPU thread.
    unsigned int m_partProgram = 0;
    unsigned int m_brightProgram = 0;
    unsigned int m_blurProgram = 0;
    unsigned int m_compositeProgram = 0;
    unsigned int m_vertexArray = 0;
    unsigned int m_volSampler = 0;
    unsigned int m_levelSampler = 0;
    unsigned int m_lutSampler = 0;
    unsigned int m_maskSampler = 0;
    unsigned int m_screenSampler = 0;
    unsigned int m_emptyMask = 0;
    unsigned int m_emptyAir = 0;
    unsigned int m_emptySlices = 0;
    unsigned int m_uniformBuffer = 0;
    unsigned int m_partsBuffer = 0;
    unsigned int m_groupsBuffer = 0;
    unsigned int m_skipBuffer = 0;
    unsigned int m_screenBuffer = 0;
    std::unique_ptr<PlanMeshRenderer> m_planMeshes;
    // The block maxima the part tables start from: level-1 samples (level 2 near metal) reach
    // about four voxels beyond a block.
    VolumeSkipTable m_skip{4};
    // Per block, the parts that may show something in it ("cs_explodePartBlocks", RG32UI),
    // and what it was made from: the block maxima, the visible HU, the density map and the
    // mask; remade only when one of them changes, not as the parts move.
    unsigned int m_partBlocksProgram = 0;
    unsigned int m_partBlocks = 0;
    unsigned int m_partRegionsProgram = 0; ///< the same over 4 x 4 x 4 blocks
    unsigned int m_partRegions = 0;
    std::uint64_t m_partBlocksSkip = 0;
    float m_partBlocksVisibleHU = 0.0f;
    DensityMap m_partBlocksCalib{};
    const ByteVolumeTexture* m_partBlocksMaskID = nullptr;
    std::weak_ptr<const ByteVolumeTexture> m_partBlocksMask;

    // Follow the drawable size.
    Target m_scene;  ///< RGBA16F colour with the Depth32F depth
    Target m_bloomA; ///< half size, RGBA16F
    Target m_bloomB;
    Target m_drawable; ///< RGBA8: the composite the view shows
    int m_texWidth = 0;
    int m_texHeight = 0;

    float m_aspect = 1.0f;
    ExplodeSpring m_spring;
    bool m_isAnimating = false;
    std::int64_t m_lastSig = std::numeric_limits<std::int64_t>::min();
    // Plan values of the last signature and their revision (the signature hashes the
    // revision, which changes whenever a plan input changes).
    std::vector<planning::NerveCanal> m_signedCanals;
    std::vector<planning::DentalImplant> m_signedImplants;
    std::map<std::string, bool> m_signedUpper;
    std::uint64_t m_planRevision = 0;
    int m_scenePasses = 0;
    std::optional<ExplodeScene> m_lastScene;
    GpuFrameClock m_frameClock;
};

} // namespace quor::render
