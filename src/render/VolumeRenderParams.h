// SPDX-License-Identifier: LicenseRef-Quor
// The parameter records the 3-D view hands to the ray marcher, with the equality the
// view uses to decide whether anything changed, and the two explode tables.
#pragma once

#include "render/Float3.h"
#include "render/FloatMatrix.h"

#include <array>
#include <cstdint>
#include <memory>
#include <variant>

namespace quor::render {

class TransferFunctionTexture;

/// Smoothing level and detail thresholds for ordinary tissue and for metal; all 0 = off.
struct VolumeSmoothing {
    float lod = 0.0f;
    float detailLo = 0.0f;
    float detailHi = 0.0f;
    float metalLOD = 0.0f;
    float metalDetailLo = 0.0f;
    float metalDetailHi = 0.0f;
    bool operator==(const VolumeSmoothing&) const = default;
};

/// The AI tooth-label mask and the tooth in focus.
struct VolumeTeeth {
    /// A tooth under the pointer (`hover`) or shown alone (`isolated`), with its box in
    /// volume millimetres.
    struct FocusedTooth {
        std::uint8_t label = 0;
        Float3 boxMin;
        Float3 boxMax;
        bool operator==(const FocusedTooth&) const = default;
    };
    struct Hover : FocusedTooth {};
    /// Shown alone, the tooth's smoothed share of the label cells (a GL 3-D R8 texture
    /// owned by the caller, spanning exactly the box; see `anatomy::ToothShareGrid`): the
    /// tooth is what lies where the share reaches one half.
    struct Isolated : FocusedTooth {
        unsigned int share = 0;
        bool operator==(const Isolated&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    using Focus = std::variant<None, Hover, Isolated>;

    /// 3-D R8UI texture of labels (0 = no tooth), owned by the caller; compared by name.
    unsigned int mask = 0;
    Float3 maskMinMM;
    Float3 maskMaxMM;
    Focus focus = None{};
    bool enamelOnly = false;
    bool operator==(const VolumeTeeth&) const = default;
};

/// The circular x-ray lens. `centerUV` is in view coordinates 0...1 (u right, v down);
/// `radius` is a fraction of the view height. `inside` compares by identity.
struct VolumeLens {
    Float2 centerUV;
    float radius = 0.0f;
    std::shared_ptr<const TransferFunctionTexture> inside;
    bool xray = false;
    VolumeSmoothing smoothing;
    bool plastic = false;
    bool operator==(const VolumeLens&) const = default;
};

/// A second, registered volume blended over the first.
struct Volume3DOverlayParams {
    /// From the main volume's millimetres to the overlay volume's texture coordinates 0...1.
    Float4x4 matrix;
    Float3 tint{0, 1, 1};
    float mix = 0.0f;
    float rescaleSlope = 1.0f;
    float rescaleIntercept = 0.0f;
    std::array<float, 4> densityMap{0, 1, 1, 0};
    bool operator==(const Volume3DOverlayParams&) const = default;
};

/// One part of the explode table (GPU record, 64 bytes).
struct ExplodePartRaw {
    Float3 offset;
    float pad0 = 0.0f;
    Float3 boxMin;
    float pad1 = 0.0f;
    Float3 boxMax;
    float pad2 = 0.0f;
    std::uint32_t label = 0;
    std::uint32_t pad3[3] = {0, 0, 0};
    bool operator==(const ExplodePartRaw& o) const
    {
        return offset == o.offset && boxMin == o.boxMin && boxMax == o.boxMax && label == o.label;
    }
};

/// One group of the explode table (GPU record, 48 bytes): its box and parts first..<end.
struct ExplodeGroupRaw {
    Float3 boxMin;
    float pad0 = 0.0f;
    Float3 boxMax;
    float pad1 = 0.0f;
    std::int32_t first = 0;
    std::int32_t end = 0;
    std::int32_t pad2[2] = {0, 0};
    bool operator==(const ExplodeGroupRaw& o) const
    {
        return boxMin == o.boxMin && boxMax == o.boxMax && first == o.first && end == o.end;
    }
};

static_assert(sizeof(ExplodePartRaw) == 64 && sizeof(ExplodeGroupRaw) == 48);

} // namespace quor::render
