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

#include <QtCore/QSize>
#include <QtGui/QImage>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QObject;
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
/// the view to pause.
///
/// A frame is drawn on the GPU thread from a copy of the inputs taken when it starts, into a
/// second drawable, so the view keeps showing the last finished frame while a slow one
/// (seconds on a software rasteriser) is under way and the main thread never waits for the
/// GPU; the two drawables trade places when the frame is taken in. The view tells the
/// renderer when it has copied a frame, and the frame after waits on the GPU thread for
/// that copy before it draws into the same texture again.
///
/// Main thread only; every GL call runs as a job of `GpuContext`, and the GPU-side members
/// are touched only by those jobs. Without a context or shaders the renderer exists and
/// draws nothing.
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
    /// One frame at `nowSeconds` (a monotonic clock) into a drawable of `width` x `height`,
    /// waited for (pictures, tests, benchmarks). Nothing is drawn (and the spring does not
    /// move) without volume, transfer function, context or a usable size; the view then
    /// keeps running.
    FrameResult drawFrame(double nowSeconds, int width, int height);
    /// Starts the frame of `drawFrame` on the GPU thread and returns at once; the spring
    /// steps now. When the frame is done it is taken in and `finished` runs on the main thread
    /// (neither once `receiver` is gone); `drawn` is false there when a picture took the frame
    /// in first. False when nothing was started: a frame is still under way, or nothing can
    /// be drawn (the spring then does not move).
    bool startFrame(double nowSeconds, int width, int height, QObject* receiver,
                    std::function<void(FrameResult)> finished);
    /// A started frame has not been taken in yet.
    bool frameUnderWay() const { return m_frameUnderWay; }
    /// Waits for the frame under way, if any, and takes it in; true when it drew. Pictures
    /// of the view wait so; paints on screen never do.
    bool finishFrameUnderWay();
    /// Called by the view with its own context current, just after it copied the last
    /// finished frame: the next frame waits (on the GPU thread) until that copy is done.
    void frameShown(QOpenGLFunctions_4_5_Core& gl);
    /// Drops the targets, the plan meshes and the volume and transfer function, so an inactive
    /// view holds no GPU memory; the next frame makes the targets again, redraws the scene
    /// and restarts the spring's clock. Waits for a frame under way.
    void releaseResources();

    /// The spring moves: it did not rest at the last frame, or its target moved since. The
    /// second half matters while a frame is under way, as the spring steps only when the
    /// next one starts.
    bool isAnimating() const { return m_isAnimating || m_inputs.targetExplode != m_spring.display; }
    float displayExplode() const { return m_spring.display; }
    const ExplodeSpring& spring() const { return m_spring; }
    GpuFrameClock& frameClock() { return m_frameClock; }
    float aspect() const { return m_aspect; }
    /// The size the offscreen targets were made for, as of the last frame taken in; (0, 0)
    /// after a release.
    std::pair<int, int> targetSize() const { return m_targetSize; }
    bool hasTargets() const { return m_hasTargets; }
    /// Scene passes drawn since creation (the expensive ray march).
    int scenePasses() const { return m_scenePasses; }
    /// The parameters of the last scene pass.
    const std::optional<ExplodeScene>& lastScene() const { return m_lastScene; }
    bool isUsable() const { return m_compositeProgram != 0; }

    /// The colour texture of the last finished frame (shared with on-screen contexts); 0
    /// before the first.
    unsigned int colorTexture() const { return m_front.color; }
    QSize frameSize() const { return {m_front.width, m_front.height}; }
    /// The last composited frame, top row first; null without one. Waits for a frame under way.
    QImage readImage() const;

    /// The teeth transfer function ("Зубы", -1000...4000 HU) the view bakes when it has none.
    static const TransferFunctionDefinition& explodeDefaultTransferFunction();
    /// A volume's voxel-to-patient matrix in single precision, column by column.
    static Float3x3 volumeOrientationFloat(const volume::Volume& volume);

private:
    struct Target {
        unsigned int framebuffer = 0;
        unsigned int color = 0;
        unsigned int depth = 0;
        int width = 0;
        int height = 0;
    };
    /// One frame as started: its inputs, degree and size, and the copy it waits for.
    struct FrameRun {
        ExplodeRendererInputs inputs;
        float displayExplode = 0.0f;
        int width = 0;
        int height = 0;
        std::uint64_t epoch = 0;
        void* shownFence = nullptr; ///< a GLsync of the view's context, or none
    };
    /// What a frame job hands back to the main thread.
    struct FrameOutcome {
        bool drawn = false;
        std::uint64_t epoch = 0;
        double seconds = 0.0;
        std::optional<ExplodeScene> scene; ///< set when the frame drew the scene anew
        std::pair<int, int> targetSize{0, 0};
        bool hasTargets = false;
    };
    /// The finished frame waiting to be taken in; written by the GPU thread.
    struct FrameSlot {
        std::mutex mutex;
        std::optional<FrameOutcome> outcome;
    };

    void initialise(QOpenGLFunctions_4_5_Core& gl);
    void release(QOpenGLFunctions_4_5_Core& gl);
    static void releaseTarget(QOpenGLFunctions_4_5_Core& gl, Target& target);
    void releaseTargets(QOpenGLFunctions_4_5_Core& gl);
    bool canDraw(int width, int height) const;
    std::shared_ptr<FrameRun> makeRun(int width, int height);
    /// The frame job: draws `run` into the back drawable and leaves the outcome in the slot.
    void drawRun(QOpenGLFunctions_4_5_Core& gl, FrameRun& run);
    /// Takes in the finished frame, if there is one: the drawables trade places and its
    /// scene and time become the current ones. True when it drew.
    bool takeFinishedFrame();
    bool ensureTargets(QOpenGLFunctions_4_5_Core& gl, int width, int height, bool& reallocated);
    bool encodeFrame(QOpenGLFunctions_4_5_Core& gl, float displayExplode, int width, int height,
                     FrameOutcome& outcome);
    /// The scene signature of the frame's inputs for a displayed degree and size.
    std::int64_t sceneSignature(float displayExplode, int width, int height);
    void encodeScene(QOpenGLFunctions_4_5_Core& gl, const ExplodeScene& scene);
    /// Brings the part tables up to date for `scene`; whether its ray march can use them.
    bool updatePartBlocks(QOpenGLFunctions_4_5_Core& gl, const ExplodeScene& scene);
    void releasePartBlocks(QOpenGLFunctions_4_5_Core& gl);
    void encodeBloom(QOpenGLFunctions_4_5_Core& gl);
    void encodeComposite(QOpenGLFunctions_4_5_Core& gl);
    ExplodeSceneInputs sceneInputs(float displayExplode, int width, int height) const;

    ExplodeRendererInputs m_inputs;

    // GPU side: touched only by jobs on the GPU thread.
    ExplodeRendererInputs m_frameInputs; ///< the copy of the frame being drawn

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

    // Follow the drawable size (GPU side).
    Target m_scene;  ///< RGBA16F colour with the Depth32F depth
    Target m_bloomA; ///< half size, RGBA16F
    Target m_bloomB;
    Target m_back; ///< RGBA8: the composite being drawn
    int m_texWidth = 0;
    int m_texHeight = 0;
    std::int64_t m_lastSig = std::numeric_limits<std::int64_t>::min();
    // Plan values of the last signature and their revision (the signature hashes the
    // revision, which changes whenever a plan input changes).
    std::vector<planning::NerveCanal> m_signedCanals;
    std::vector<planning::DentalImplant> m_signedImplants;
    std::map<std::string, bool> m_signedUpper;
    std::uint64_t m_planRevision = 0;

    // Main thread.
    Target m_front; ///< RGBA8: the last finished composite, shown by the view
    float m_aspect = 1.0f;
    ExplodeSpring m_spring;
    bool m_isAnimating = false;
    int m_scenePasses = 0;
    std::optional<ExplodeScene> m_lastScene;
    std::pair<int, int> m_targetSize{0, 0};
    bool m_hasTargets = false;
    GpuFrameClock m_frameClock;
    bool m_frameUnderWay = false;
    std::uint64_t m_epoch = 0; ///< bumped by a release: frames started before it are dropped
    void* m_shownFence = nullptr; ///< the view's last copy, until a frame takes it
    std::shared_ptr<FrameSlot> m_slot = std::make_shared<FrameSlot>();
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace quor::render
