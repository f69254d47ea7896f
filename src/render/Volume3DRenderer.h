// SPDX-License-Identifier: LicenseRef-Quor
// The 3-D pane's renderer: the ray-marched volume (or the anatomy surfaces) with the
// registered scans, nerve canals, implants and implant axes, the x-ray lens and picking.
#pragma once

#include "core/Uuid.h"
#include "render/GizmoCameraSnapshot.h"
#include "render/GpuFrameClock.h"
#include "render/IOSContourModel.h"
#include "render/Volume3DParams.h"
#include "render/VolumeCamera.h"
#include "render/VolumePicking.h"
#include "render/VolumeRaymarchUniforms.h"
#include "render/VolumeSkipTable.h"
#include "render/VolumeTFPreset.h"

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QObject;
class QOpenGLFunctions_4_5_Core;

namespace quor::render {

class AnatomyModelRenderer;
class PlanMeshRenderer;
class TransferFunctionTexture;
class VolumeTexture;

/// Renders the 3-D pane into its own drawable (an RGBA8 colour texture with a 32-bit float
/// depth texture, cleared to opaque black and depth 1.0) on the GPU thread; the pane shows
/// `colorTexture()` (shared with on-screen contexts) or `readImage()`.
///
/// The view writes `params()` on the main thread and starts a frame when something changed
/// (the pane draws on demand). A frame is drawn from a copy of the parameters taken when it
/// starts, into a second drawable, so the pane keeps showing the last finished frame while a
/// slow one (seconds on a software rasteriser) is under way and the main thread never waits
/// for it; the two drawables trade places when the frame is taken in. Volume, scans and
/// meshes project with one orthographic camera and write depth = distance along forward x
/// depth scale, so they hide one another. The camera and uniforms of the last frame are kept
/// for picking.
///
/// Main thread only; every GL call runs as a job of `GpuContext`, and the GPU-side members
/// are touched only by those jobs. Without a context the renderer exists but draws nothing
/// and picks nothing.
class Volume3DRenderer {
public:
    struct VolumePassSnapshot {
        const VolumeTexture* volumeID = nullptr;
        const TransferFunctionTexture* transferFunctionID = nullptr;
        VolumeRaymarchUniforms uniforms;
    };

    Volume3DRenderer();
    ~Volume3DRenderer();
    Volume3DRenderer(const Volume3DRenderer&) = delete;
    Volume3DRenderer& operator=(const Volume3DRenderer&) = delete;

    /// What the next frame draws; the view writes it on the main thread.
    Volume3DParams& params() { return m_params; }
    const Volume3DParams& params() const { return m_params; }

    /// The cached image under the lens is current. The renderer sets it when it caches
    /// that image; the view clears it when anything but the lens changed.
    bool lensBaseValid() const { return m_lensBaseValid; }
    void setLensBaseValid(bool valid)
    {
        if (!valid)
            ++m_lensEpoch; // a frame under way must not bring the stale cache back
        m_lensBaseValid = valid;
    }
    /// No frame drawn since the renderer was made or reset; the view clears it, and sets
    /// it when a frame is owed (the pane was attached again).
    bool pendingInitialDraw() const { return m_pendingInitialDraw; }
    void setPendingInitialDraw(bool pending) { m_pendingInitialDraw = pending; }
    /// The GPU time of the last frames.
    GpuFrameClock& frameClock() { return m_frameClock; }
    const GpuFrameClock& frameClock() const { return m_frameClock; }

    /// The drawable changed size: aspect = width / height (1 for a zero height).
    void drawableSizeChanged(int width, int height);
    /// Draws one frame of `width` x `height` pixels and waits for it. False (nothing drawn,
    /// the previous image kept) without volume, transfer function, context or a usable size.
    bool draw(int width, int height);
    /// How a started frame is split into GPU jobs.
    enum class FrameJobs {
        /// Bands of rows, each near the band budget at the last frame's cost, so other work
        /// for the GPU thread waits for one band at most.
        bands,
        /// One job: a frame the view made small for a motion. On a tile-parallel software
        /// rasteriser a band keeps only its few tiles' threads busy, and a small frame in
        /// bands took twice its time in one piece.
        whole,
    };
    /// Starts one frame of `width` x `height` pixels on the GPU thread and returns at once.
    /// When it is done, the frame is taken in and `finished` runs on the main thread with
    /// whether a frame was drawn (neither happens once `receiver` is gone). False when nothing
    /// was started: a frame is still under way, or nothing can be drawn (as `draw`).
    bool startFrame(int width, int height, QObject* receiver, std::function<void(bool drawn)> finished,
                    FrameJobs jobs = FrameJobs::bands);
    /// A started frame has not been taken in yet.
    bool frameUnderWay() const { return m_frameUnderWay; }
    /// Waits for the frame under way, if any, and takes it in. True when that frame drew
    /// and is now the last finished one. Pictures of the pane wait this way; paints on
    /// screen never do.
    bool finishFrameUnderWay();
    /// Releases the per-study state (volume, transfer function, teeth, model, meshes, scans,
    /// snapshots, lens cache) and marks the next frame as the initial one.
    void reset();

    /// The colour texture of the last finished frame; 0 before the first.
    unsigned int colorTexture() const { return m_front.color; }
    /// Each frame is also read back into `frameImage()` by its last GPU job, so that a pane
    /// that draws no GL shows it (on a software GL a GL widget makes the whole window
    /// composed through GL, which holds its own context, textures and buffers). Off by default.
    void setReadsBackFrames(bool readsBack) { m_readsBackFrames = readsBack; }
    /// The last finished frame read back, top row first, opaque (Format_RGB32); null without
    /// one or when frames are not read back.
    const QImage& frameImage() const { return m_frontImage; }
    QSize frameSize() const { return {m_front.width, m_front.height}; }
    /// The last frame, top row first; null without one.
    QImage readImage() const;
    /// The depth of the last frame (distance along forward x depth scale, 1 where nothing
    /// was drawn), width x height values, top row first; empty without a frame.
    std::vector<float> readDepth() const;

    float aspect() const { return m_aspect; }
    const std::optional<GizmoCameraSnapshot>& lastCameraSnapshot() const { return m_lastCameraSnapshot; }
    const std::optional<VolumePassSnapshot>& lastVolumePass() const { return m_lastVolumePass; }
    bool isUsable() const { return m_volumeProgram != 0; }

    static VolumeCamera makeCamera(const Float3x3& rotation, float zoom, float aspect,
                                   const std::optional<VolumeFraming>& framing, Float3 physicalSizeMM);

    // Picking, against the last frame. Positions are normalised device coordinates.
    std::optional<PickRay> pickRay(Float2 position) const;
    /// The visible surface point under `position` (renders that one pixel again and waits).
    std::optional<Float3> pickPoint(Float2 position);
    std::optional<core::Uuid> pickImplant(Float2 position) const;
    std::optional<Float3> pickScanPoint(const std::vector<IOSContourModel>& models, Float2 position) const;
    bool isClippedAway(Float3 point) const;

private:
    /// What a frame job hands back to the main thread.
    struct FrameResult {
        bool drawn = false;
        std::uint64_t epoch = 0;
        std::uint64_t lensEpoch = 0;
        bool lensBaseValid = false;
        double seconds = 0.0;
        std::optional<GizmoCameraSnapshot> cameraSnapshot;
        std::optional<VolumePassSnapshot> volumePass;
        QImage image; ///< the frame read back, when the renderer reads frames back
    };
    /// The finished frame waiting to be taken in; written by the GPU thread.
    struct FrameSlot {
        std::mutex mutex;
        std::optional<FrameResult> result;
    };
    /// One frame as started: its parameters and the bands of rows it is drawn in.
    struct FrameRun {
        Volume3DParams params;
        FrameResult input;
        int width = 0;
        int height = 0;
        int bands = 1;
        bool readBack = false;
        std::shared_ptr<FrameSlot> slot;
    };
    struct Drawable {
        unsigned int framebuffer = 0;
        unsigned int color = 0;
        unsigned int depth = 0;
        int width = 0;
        int height = 0;
    };
    struct LensBase {
        unsigned int framebuffer = 0; ///< lensBase colour with the drawable's depth
        unsigned int color = 0;
        int width = 0;
        int height = 0;
    };
    struct IOSGPUMesh {
        core::Uuid id;
        unsigned int vertices = 0;
        unsigned int indices = 0;
        int indexCount = 0;
        unsigned int texture = 0;
    };

    bool canDraw(int width, int height) const;
    /// How many bands of rows the next frame is drawn in: enough for each to stay near the
    /// band budget at the last frame's cost.
    int bandCount(int height) const;
    std::shared_ptr<FrameRun> makeRun(int width, int height, int bands);
    /// Draws one band of the frame into the back drawable (the first band takes the run's
    /// parameters); after the last one, or when the frame was cancelled, leaves the result
    /// in the slot and returns true.
    bool drawBand(QOpenGLFunctions_4_5_Core& gl, FrameRun& run, int band);
    /// The back drawable's colour, top row first and opaque (GPU thread).
    QImage readBackImage(QOpenGLFunctions_4_5_Core& gl) const;
    /// Leaves the frame's result in the slot; an incomplete frame counts as not drawn.
    void handOver(FrameRun& run, bool complete);
    /// Draws `band` and queues the next one behind whatever else waits for the GPU thread;
    /// `finished` runs on the GPU thread once the result is in the slot.
    void runBands(QOpenGLFunctions_4_5_Core& gl, std::shared_ptr<FrameRun> run, int band,
                  std::function<void()> finished);
    /// Applies the finished frame, if there is one: the drawables trade places and the
    /// snapshots, frame time and lens cache of that frame become current. True when it drew.
    bool takeFinishedFrame();
    void initialise(QOpenGLFunctions_4_5_Core& gl);
    void release(QOpenGLFunctions_4_5_Core& gl);
    /// The plan and model renderers, made on the first call (on the GPU thread).
    PlanMeshRenderer& planMeshes(QOpenGLFunctions_4_5_Core& gl);
    AnatomyModelRenderer& modelMeshes(QOpenGLFunctions_4_5_Core& gl);
    /// The scan and implant-axis programs, linked on the first call (on the GPU thread);
    /// 0 when linking failed, which is not tried again.
    unsigned int scanProgram(QOpenGLFunctions_4_5_Core& gl);
    unsigned int axisProgram(QOpenGLFunctions_4_5_Core& gl);
    bool ensureDrawable(QOpenGLFunctions_4_5_Core& gl, Drawable& drawable, int width, int height);
    static void releaseDrawable(QOpenGLFunctions_4_5_Core& gl, Drawable& drawable);
    /// The whole frame, or only the given rows (counted from the top) of it.
    bool encodeFrame(QOpenGLFunctions_4_5_Core& gl, std::optional<QRect> rows = std::nullopt);
    bool encodeScene(QOpenGLFunctions_4_5_Core& gl, unsigned int framebuffer, int width, int height);
    bool encodeLensPass(QOpenGLFunctions_4_5_Core& gl);
    void drawVolumePass(QOpenGLFunctions_4_5_Core& gl, const VolumeRaymarchUniforms& uniforms,
                        unsigned int lensTexture);
    void drawScans(QOpenGLFunctions_4_5_Core& gl, const VolumeCamera& camera);
    void drawImplantAxes(QOpenGLFunctions_4_5_Core& gl, const VolumeCamera& camera);
    void syncScanMeshes(QOpenGLFunctions_4_5_Core& gl);
    void releaseScanMeshes(QOpenGLFunctions_4_5_Core& gl);
    void makeAxisMesh(QOpenGLFunctions_4_5_Core& gl);
    void updateSkipping(QOpenGLFunctions_4_5_Core& gl);
    /// The uniforms of the frame being drawn (GPU side).
    VolumeRaymarchUniforms makeUniforms(const VolumeTexture& volumeTexture,
                                        const TransferFunctionTexture& transfer, const VolumeCamera& camera) const;
    RaymarchState raymarchState() const;
    std::optional<Float3> physicalSize() const;

    // GPU objects (made once on the GPU thread).
    unsigned int m_volumeProgram = 0;
    std::optional<unsigned int> m_iosProgram;   ///< linked by `scanProgram` on first need
    std::optional<unsigned int> m_gizmoProgram; ///< linked by `axisProgram` on first need
    unsigned int m_vertexArray = 0;
    unsigned int m_volSampler = 0;
    unsigned int m_levelSampler = 0;
    unsigned int m_lutSampler = 0;
    unsigned int m_maskSampler = 0;
    unsigned int m_iosSampler = 0;
    unsigned int m_iosFallbackTexture = 0;
    unsigned int m_emptyMaskTexture = 0;
    unsigned int m_emptyAirTexture = 0;
    unsigned int m_emptySliceTexture = 0;
    unsigned int m_uniformBuffer = 0;
    unsigned int m_meshUniformBuffer = 0;
    unsigned int m_explodePartsBuffer = 0;
    unsigned int m_explodeGroupsBuffer = 0;
    unsigned int m_gizmoAxisLineVerts = 0;
    unsigned int m_gizmoAxisLineIdx = 0;
    int m_gizmoAxisLineCount = 0;
    // Empty-space skipping of the volume pass (blocks with a one-voxel border).
    VolumeSkipTable m_skip{1};
    unsigned int m_skipBuffer = 0;
    std::unique_ptr<PlanMeshRenderer> m_planMeshes;      ///< made by `planMeshes` on first need
    std::unique_ptr<AnatomyModelRenderer> m_modelMeshes; ///< made by `modelMeshes` on first need

    // GPU side: touched only by jobs on the GPU thread.
    Drawable m_back; ///< the frame being drawn
    LensBase m_lensBase;
    std::vector<IOSGPUMesh> m_iosGPUModels;
    std::vector<core::Uuid> m_iosGPUModelIDs;
    Volume3DParams m_frameParams; ///< the parameters of the frame being drawn
    Float2 m_frameSizePx{1, 1};
    float m_frameAspect = 1.0f;
    FrameResult m_frameResult;
    bool m_frameUsable = false;
    std::atomic<std::uint64_t> m_cancelEpoch = 0; ///< bands of a frame started before it stop

    // Main thread.
    Drawable m_front; ///< the last finished frame, shown by the pane
    QImage m_frontImage; ///< its colour read back, when frames are read back
    bool m_readsBackFrames = false;
    float m_aspect = 1.0f;
    std::optional<GizmoCameraSnapshot> m_lastCameraSnapshot;
    std::optional<VolumePassSnapshot> m_lastVolumePass;
    Volume3DParams m_params;
    bool m_lensBaseValid = false;
    std::uint64_t m_lensEpoch = 0; ///< bumped whenever the lens cache is declared stale
    std::uint64_t m_epoch = 0;     ///< bumped by `reset`: frames started before it are dropped
    bool m_frameUnderWay = false;
    bool m_pendingInitialDraw = true;
    GpuFrameClock m_frameClock;
    std::shared_ptr<FrameSlot> m_slot = std::make_shared<FrameSlot>();
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace quor::render
