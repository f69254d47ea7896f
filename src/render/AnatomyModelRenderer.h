// SPDX-License-Identifier: LicenseRef-Quor
// The segmented anatomy surfaces in the 3-D view: an opaque and a translucent pass.
#pragma once

#include "render/AnatomyModel.h"
#include "render/VolumeCamera.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QOpenGLFunctions_4_5_Core;

namespace quor::render {

/// What the 3-D view passes to both passes of a frame.
struct AnatomyModelFrame {
    MeshCameraUniforms camera;
    float lightAzimuthRad = 1.043f;
    /// Clip plane (origin, normal) when clipping is on.
    std::optional<std::pair<Float3, Float3>> clip;
    std::map<AnatomyModelLayer, float> modelOpacity;
};

/// Uploads the parts of one `AnatomyModelAssets` object once (remembered weakly, by
/// identity) and draws them into the caller's framebuffer: `drawOpaque` first (backdrop,
/// then the parts whose layer is at least 0.99 opaque), `drawTranslucent` after the plan
/// meshes (parts between 0.01 and 0.99, back to front, without writing depth). Parts whose
/// mesh fails its check are skipped with a line in the "volume" log.
///
/// GPU thread only (inside `GpuContext` jobs); GL objects are released on destruction.
class AnatomyModelRenderer {
public:
    struct Material {
        Float3 color;
        float specular = 0.0f;
        float shininess = 1.0f;
        bool operator==(const Material&) const = default;
    };

    struct GPUPart {
        unsigned int vertices = 0;
        unsigned int indices = 0;
        int indexCount = 0;
        AnatomyModelPart::Kind kind = AnatomyModelPart::Kind::tooth;
        Material material;
        Float3 center;
    };

    /// Builds the programs on the current context (call from a GPU job).
    explicit AnatomyModelRenderer(QOpenGLFunctions_4_5_Core& gl);
    ~AnatomyModelRenderer();
    AnatomyModelRenderer(const AnatomyModelRenderer&) = delete;
    AnatomyModelRenderer& operator=(const AnatomyModelRenderer&) = delete;

    void drawOpaque(QOpenGLFunctions_4_5_Core& gl, const std::shared_ptr<const AnatomyModelAssets>& assets,
                    const AnatomyModelFrame& frame);
    void drawTranslucent(QOpenGLFunctions_4_5_Core& gl, const std::shared_ptr<const AnatomyModelAssets>& assets,
                         const AnatomyModelFrame& frame);
    /// Drops the uploaded parts and the remembered source.
    void reset(QOpenGLFunctions_4_5_Core& gl);
    void rebuildParts(QOpenGLFunctions_4_5_Core& gl, const std::shared_ptr<const AnatomyModelAssets>& assets);

    static Material material(AnatomyModelPart::Kind kind);
    /// Whether a part of `layer` draws in the opaque pass, in the translucent pass (with the
    /// opacity it gets), or not at all, for the user's opacities.
    static bool drawsOpaque(AnatomyModelLayer layer, const std::map<AnatomyModelLayer, float>& opacity);
    static std::optional<float> translucentOpacity(AnatomyModelLayer layer,
                                                   const std::map<AnatomyModelLayer, float>& opacity);

    bool isUsable() const { return m_program && m_backdropProgram; }
    const std::vector<GPUPart>& gpuParts() const { return m_gpuParts; }
    /// How many uploads happened (for checking that one object uploads once).
    int uploadCount() const { return m_uploadCount; }

private:
    void drawPart(QOpenGLFunctions_4_5_Core& gl, const GPUPart& part, float opacity, const AnatomyModelFrame& frame);
    void releaseParts(QOpenGLFunctions_4_5_Core& gl);

    unsigned int m_program = 0;
    unsigned int m_backdropProgram = 0;
    unsigned int m_vertexArray = 0;
    unsigned int m_uniformBuffer = 0;
    std::vector<GPUPart> m_gpuParts;
    std::weak_ptr<const AnatomyModelAssets> m_builtFrom;
    bool m_hasBuilt = false;
    int m_uploadCount = 0;
};

} // namespace quor::render
