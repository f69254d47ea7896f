// SPDX-License-Identifier: LicenseRef-Quor
// Draws the 3-D scene of an open scan's models: the backdrop, the models unlit with their
// facing-and-rim shading and the section plane, their contact maps, and the overlays
// (marker spheres, segments, text that faces the viewer) in their rendering order, into
// an own multisampled framebuffer resolved into the caller's.
#pragma once

#include "core/FloatMatrix.h"
#include "core/Uuid.h"
#include "scans/ScanMesh.h"

#include <QtCore/QSize>
#include <QtGui/QImage>
#include <QtGui/QMatrix4x4>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QOpenGLFunctions_4_5_Core;

namespace quor::render {

/// One scan model as the scene draws it. The mesh and the distances belong to the caller
/// and must stay while the frame is drawn; the renderer keeps GPU copies keyed by `id`, made
/// at the first frame that shows the model.
struct ScanSceneModel {
    core::Uuid id;
    const scans::ScanMesh* mesh = nullptr;
    std::optional<std::filesystem::path> textureURL;
    bool ctSurface = false; ///< a surface taken from the CT (its own shading numbers)
    core::Float4 color{1, 1, 1, 1};
    float opacity = 1.0f;
    bool visible = true;
    core::Float4x4 transform;
    /// One distance to the other jaw per vertex, drawn as the contact map; none: no map.
    const std::vector<float>* occlusionDistances = nullptr;
};

enum class ScanOverlayShape { sphere, segment, label };

/// A marker of the scene: sphere (centre `a`, radius `size`), segment (from `a` to `b`,
/// radius `size`) or label (`text` whose baseline starts at `a`, font size `size` mm,
/// always facing the viewer). Overlays are never cut by the section plane.
struct ScanSceneOverlay {
    ScanOverlayShape shape = ScanOverlayShape::sphere;
    core::Float3 a;
    core::Float3 b;
    float size = 1.0f;
    core::Float4 color{1, 1, 1, 1};
    std::string text;
    bool bold = false;
    /// Hidden behind the models like a model (registration markers); otherwise drawn over
    /// everything without reading or writing depth.
    bool depthTested = false;
    /// Overlays without depth are drawn after the models and contact maps, lower orders first.
    int renderingOrder = 0;
};

/// Where a label's text lies in its quad facing the viewer, in mm: the quad's size and where
/// the baseline starts, measured from the quad's bottom left.
struct ScanLabelLayout {
    float width = 0.0f;
    float height = 0.0f;
    float baselineX = 0.0f;
    float baselineY = 0.0f;
};
ScanLabelLayout scanLabelLayout(const ScanSceneOverlay& label);

/// The models' shading numbers: ambient share A, facing share 1 - A, exponent, rim.
struct ScanShading {
    float ambient = 0.52f;
    float facing = 0.48f;
    float exponent = 1.0f;
    float rim = 0.035f;
};
ScanShading scanShadingFor(bool ctSurface, bool textured);

/// The colour of an inter-jaw distance `d` (mm) for the contact threshold `t`: violet for an
/// overlap, red at contact through orange (0.45 t) and yellow (0.75 t) to green at t, and
/// fully transparent beyond t, for a value that is not finite or for t not above 0.
core::Float4 occlusionColor(float d, float t);

/// The contact map of a mesh: a colour per vertex and the triangles that have a corner within
/// the threshold, in their order. Nothing when the counts differ, t is not above 0 or no
/// triangle is kept.
struct ScanContactGeometry {
    std::vector<core::Float4> colors;
    std::vector<std::uint32_t> indices;
};
std::optional<ScanContactGeometry> makeContactGeometry(const scans::ScanMesh& mesh, const std::vector<float>& distances,
                                                       float threshold);

struct ScanSceneFrame {
    QMatrix4x4 view;          ///< world to camera space; the camera looks along its -z
    float orthoScale = 50.0f; ///< half the visible height, mm
    /// In camera space: a model fragment at p with dot(xyz, p) + w < 0 is cut away.
    core::Float4 clipPlane{0, 0, 0, 1};
    std::vector<ScanSceneModel> models;
    float occlusionThreshold = 0.15f;
    std::vector<ScanSceneOverlay> overlays;
    const QImage* backdrop = nullptr; ///< stretched over the whole frame; none: black
};

/// Lives in one context (the pane's); every call needs that context current. Main thread.
class ScanSceneRenderer {
public:
    ScanSceneRenderer();
    ~ScanSceneRenderer();
    ScanSceneRenderer(const ScanSceneRenderer&) = delete;
    ScanSceneRenderer& operator=(const ScanSceneRenderer&) = delete;

    /// Builds the programs; false when the shaders do not build here.
    bool initialize(QOpenGLFunctions_4_5_Core& gl);
    /// Frees every GPU object; the renderer can be initialised again.
    void release();

    /// Multisampling of the own framebuffer: 4, 2 or 0 samples; taken at the next frame.
    void setSamples(int samples) { m_samples = samples; }
    int samples() const { return m_samples; }
    /// The samples the own framebuffer of the last frame really has (0 without one).
    int framebufferSamples() const { return m_framebufferSamples; }

    /// Draws `frame` at `size` pixels and resolves it into `target` (a framebuffer name).
    void render(const ScanSceneFrame& frame, QSize size, unsigned int target);

private:
    struct GpuModel;
    struct GpuContact;
    struct GpuShape;
    struct GpuText;
    void ensureTarget(QSize size);
    void releaseTarget();
    /// The model's GPU copy when it is up to date (marked as used), else nothing.
    GpuModel* uploadedModel(const ScanSceneModel& model);
    /// The model's GPU copy, uploaded now when there is none up to date.
    GpuModel* modelFor(const ScanSceneModel& model);
    /// Keeps what a hidden model has uploaded already; uploads nothing.
    void keepHidden(const ScanSceneModel& model);
    GpuContact* contactFor(const ScanSceneModel& model, float threshold);
    GpuText* textFor(const ScanSceneOverlay& overlay);
    void drawBackdrop(const QImage& image);
    void drawModels(const ScanSceneFrame& frame, const QMatrix4x4& projection, bool translucent);
    void drawContactMaps(const ScanSceneFrame& frame, const QMatrix4x4& projection);
    void drawOverlays(const ScanSceneFrame& frame, const QMatrix4x4& projection, bool depthTested);
    void drawOverlay(const ScanSceneOverlay& overlay, const QMatrix4x4& view, const QMatrix4x4& projection);
    void dropUnused();

    QOpenGLFunctions_4_5_Core* m_gl = nullptr;
    unsigned int m_modelProgram = 0;
    unsigned int m_overlayProgram = 0;
    int m_samples = 4;
    int m_framebufferSamples = 0;
    unsigned int m_framebuffer = 0;
    unsigned int m_colorBuffer = 0;
    unsigned int m_depthBuffer = 0;
    QSize m_targetSize;
    int m_targetSamples = -1;
    unsigned int m_backdropTexture = 0;
    qint64 m_backdropKey = 0;
    std::unique_ptr<GpuShape> m_sphere;
    std::unique_ptr<GpuShape> m_cylinder;
    std::unique_ptr<GpuShape> m_quad;
    std::unique_ptr<GpuShape> m_screen;
    std::map<core::Uuid, std::unique_ptr<GpuModel>> m_models;
    std::map<core::Uuid, std::unique_ptr<GpuContact>> m_contacts;
    std::map<std::string, std::unique_ptr<GpuText>> m_texts;
};

} // namespace quor::render
