// SPDX-License-Identifier: LicenseRef-Quor
// Nerve canals and implants as 3-D meshes inside the 3-D views.
#pragma once

#include "planning/DentalImplant.h"
#include "render/Float3.h"
#include "planning/NerveCanal.h"
#include "render/VolumeCamera.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QOpenGLFunctions_4_5_Core;

namespace quor::render {

/// Draws the plan into the caller's framebuffer (bound, with a depth attachment that the
/// volume or anatomy pass filled): the canals as one tube mesh, rebuilt only when the canals
/// change, and implants from a cache keyed by type and size (at most 64 entries), coloured
/// by their safety level. With `ghostPlan` (and always for miniscrews) the parts hidden
/// behind other surfaces are drawn a second time, faintly.
///
/// All lengths are millimetres in the frame of the 3-D camera. Every member function runs
/// on the GPU thread inside a job of `GpuContext`; without a context or with a shader that
/// does not build, the corresponding draws do nothing. The GL objects are released when the
/// renderer is destroyed (through the GPU thread).
class PlanMeshRenderer {
public:
    /// A lens circle in framebuffer pixels (origin at the lower left, as gl_FragCoord).
    struct LensCircle {
        float x = 0.0f;
        float y = 0.0f;
        float radius = 0.0f;
    };

    struct ImplantGPUMesh {
        unsigned int collarVerts = 0;
        unsigned int collarIdx = 0;
        int collarCount = 0;
        unsigned int bodyVerts = 0;
        unsigned int bodyIdx = 0;
        int bodyCount = 0;
    };

    /// Builds the programs on the current context (call from a GPU job).
    explicit PlanMeshRenderer(QOpenGLFunctions_4_5_Core& gl);
    ~PlanMeshRenderer();
    PlanMeshRenderer(const PlanMeshRenderer&) = delete;
    PlanMeshRenderer& operator=(const PlanMeshRenderer&) = delete;

    void draw(QOpenGLFunctions_4_5_Core& gl, const std::vector<planning::NerveCanal>& canals,
              const std::vector<planning::DentalImplant>& implants, const MeshCameraUniforms& camera, bool ghostPlan,
              std::optional<LensCircle> lens, float canalOpacity, Float3 tubeOffset);
    /// As `draw`, each implant displaced by `implantExplodeOffset`.
    void drawExploded(QOpenGLFunctions_4_5_Core& gl, const std::vector<planning::NerveCanal>& canals,
                      const std::vector<planning::DentalImplant>& implants, const MeshCameraUniforms& camera, bool ghostPlan,
                      float canalOpacity, Float3 tubeOffset, Float3 up, float amount,
                      const std::map<std::string, bool>& upperJaw);
    /// Releases the tube mesh and empties the implant cache.
    void reset(QOpenGLFunctions_4_5_Core& gl);

    void updateTubes(QOpenGLFunctions_4_5_Core& gl, const std::vector<planning::NerveCanal>& canals);
    const ImplantGPUMesh* implantMesh(QOpenGLFunctions_4_5_Core& gl, bool isMiniscrew, double diameter, double length);

    /// A hash of what the tube mesh depends on (not `isFinalized`); stable within a run.
    static std::uint64_t tubeSignature(const std::vector<planning::NerveCanal>& canals);
    /// "false-4.0x11.5": the miniscrew flag, the diameter and the length in their shortest form.
    static std::string implantKey(bool isMiniscrew, double diameter, double length);

    bool isUsable() const { return m_tubeProgram && m_implantProgram; }
    int tubeIndexCount() const { return m_tubeIndexCount; }
    bool hasTubeBuffers() const { return m_tubeVertexBuf && m_tubeIndexBuf; }
    std::size_t implantCacheSize() const { return m_implantMeshCache.size(); }

private:
    void drawPlan(QOpenGLFunctions_4_5_Core& gl, const std::vector<planning::NerveCanal>& canals,
                  const std::vector<planning::DentalImplant>& implants, const MeshCameraUniforms& camera, bool ghostPlan,
                  std::optional<LensCircle> lens, float canalOpacity, Float3 tubeOffset,
                  const std::vector<Float3>& implantOffsets);
    void drawTubes(QOpenGLFunctions_4_5_Core& gl, const MeshCameraUniforms& camera, float canalOpacity,
                   Float3 tubeOffset);
    void drawImplant(QOpenGLFunctions_4_5_Core& gl, const planning::DentalImplant& implant, const MeshCameraUniforms& camera,
                     Float3 offset);
    void setLens(QOpenGLFunctions_4_5_Core& gl, std::optional<LensCircle> lens, float alphaFactor);
    void releaseTubes(QOpenGLFunctions_4_5_Core& gl);
    void releaseImplants(QOpenGLFunctions_4_5_Core& gl);

    unsigned int m_tubeProgram = 0;
    unsigned int m_implantProgram = 0;
    unsigned int m_vertexArray = 0;
    unsigned int m_uniformBuffer = 0;
    unsigned int m_lensBuffer = 0;
    unsigned int m_tubeVertexBuf = 0;
    unsigned int m_tubeIndexBuf = 0;
    int m_tubeIndexCount = 0;
    std::uint64_t m_tubeSignature = 0;
    std::map<std::string, ImplantGPUMesh> m_implantMeshCache;
};

/// Displacement of an implant in the explode view: up * amount for implants of the
/// upper jaw (`upperJaw[id]` true), -up * amount otherwise.
Float3 implantExplodeOffset(const planning::DentalImplant& implant, const std::map<std::string, bool>& upperJaw,
                            Float3 up, float amount);

} // namespace quor::render
