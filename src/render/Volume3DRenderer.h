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

#include <QtGui/QImage>

#include <memory>
#include <optional>
#include <vector>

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
/// The view writes `params()` on the main thread and calls `draw` when
/// something changed (the pane draws on demand). Volume, scans and meshes project with one
/// orthographic camera and write depth = distance along forward x depth scale, so they hide
/// one another. The camera and uniforms of the last frame are kept for picking.
///
/// Main thread only; every GL call runs as a job of `GpuContext`. Without a context the
/// renderer exists but draws nothing and picks nothing.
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
    void setLensBaseValid(bool valid) { m_lensBaseValid = valid; }
    /// No frame drawn since the renderer was made or reset; the view clears it, and sets
    /// it when a frame is owed (the pane was attached again).
    bool pendingInitialDraw() const { return m_pendingInitialDraw; }
    void setPendingInitialDraw(bool pending) { m_pendingInitialDraw = pending; }
    /// The GPU time of the last frames.
    GpuFrameClock& frameClock() { return m_frameClock; }
    const GpuFrameClock& frameClock() const { return m_frameClock; }

    /// The drawable changed size: aspect = width / height (1 for a zero height).
    void drawableSizeChanged(int width, int height);
    /// Draws one frame into the drawable of `width` x `height` pixels. False (nothing drawn,
    /// the previous image kept) without volume, transfer function, context or a usable size.
    bool draw(int width, int height);
    /// Releases the per-study state (volume, transfer function, teeth, model, meshes, scans,
    /// snapshots, lens cache) and marks the next frame as the initial one.
    void reset();

    unsigned int colorTexture() const { return m_drawable.color; }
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
    VolumeRaymarchUniforms makeUniforms(const VolumeTexture& volumeTexture,
                                        const TransferFunctionTexture& transfer, const VolumeCamera& camera) const;

    // Picking, against the last frame. Positions are normalised device coordinates.
    std::optional<PickRay> pickRay(Float2 position) const;
    /// The visible surface point under `position` (renders that one pixel again and waits).
    std::optional<Float3> pickPoint(Float2 position);
    std::optional<core::Uuid> pickImplant(Float2 position) const;
    std::optional<Float3> pickScanPoint(const std::vector<IOSContourModel>& models, Float2 position) const;
    bool isClippedAway(Float3 point) const;

private:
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

    void initialise(QOpenGLFunctions_4_5_Core& gl);
    void release(QOpenGLFunctions_4_5_Core& gl);
    bool ensureDrawable(QOpenGLFunctions_4_5_Core& gl, int width, int height);
    bool encodeFrame(QOpenGLFunctions_4_5_Core& gl);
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
    RaymarchState raymarchState() const;
    std::optional<Float3> physicalSize() const;

    // GPU objects (made once on the GPU thread).
    unsigned int m_volumeProgram = 0;
    unsigned int m_iosProgram = 0;
    unsigned int m_gizmoProgram = 0;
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
    std::unique_ptr<PlanMeshRenderer> m_planMeshes;
    std::unique_ptr<AnatomyModelRenderer> m_modelMeshes;

    Drawable m_drawable;
    LensBase m_lensBase;
    std::vector<IOSGPUMesh> m_iosGPUModels;
    std::vector<core::Uuid> m_iosGPUModelIDs;
    float m_aspect = 1.0f;
    Float2 m_viewSizePx{1, 1};
    std::optional<GizmoCameraSnapshot> m_lastCameraSnapshot;
    std::optional<VolumePassSnapshot> m_lastVolumePass;

    Volume3DParams m_params;
    bool m_lensBaseValid = false;
    bool m_pendingInitialDraw = true;
    GpuFrameClock m_frameClock;
};

} // namespace quor::render
