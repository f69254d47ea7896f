// SPDX-License-Identifier: LicenseRef-Quor
// The segmented anatomy as meshes: parts, user-visible layers and the model container.
#pragma once

#include "render/ScanMesh.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::render {

/// A layer of the transparency panel; the order of `all()` is the panel's order.
enum class AnatomyModelLayer { teeth, mandible, maxilla, canal, sinus, nose, palate, pharynx, prosthesis };

namespace AnatomyModelLayers {
const std::array<AnatomyModelLayer, 9>& all();
std::string_view rawValue(AnatomyModelLayer layer);
/// The layer of a raw value ("teeth", "mandible", ...), or nothing.
std::optional<AnatomyModelLayer> fromRawValue(std::string_view raw);
/// Default opacity by position in `all()`: teeth 1, mandible and maxilla 0.35, canal 0.95,
/// sinus, nose, palate and pharynx 0.55, prosthesis 1.
const std::array<float, 9>& defaultOpacityTable();
float defaultOpacity(AnatomyModelLayer layer);
std::map<AnatomyModelLayer, float> defaultOpacities();
} // namespace AnatomyModelLayers

/// One surface of the anatomy model.
struct AnatomyModelPart {
    enum class Kind { tooth, prosthesis, mandible, maxilla, sinus, nose, palate, pharynx };
    Kind kind = Kind::tooth;
    std::optional<int> fdi;
    ScanMesh mesh;

    static AnatomyModelLayer layerOf(Kind kind);
};

/// The content box of the volume a model was made from.
struct VolumeContentBox {
    Float3 min;
    Float3 max;
};

/// The meshes of one series' anatomy. The renderer remembers the object's identity:
/// a different object means new GPU meshes, even with equal contents. Held through
/// `std::shared_ptr`; the renderer keeps only a weak reference.
struct AnatomyModelAssets {
    std::vector<AnatomyModelPart> parts;
    std::optional<VolumeContentBox> box;

    /// The layers at least one part maps to, in panel order, with `canal` when asked.
    std::vector<AnatomyModelLayer> availableLayers(bool includeCanal) const;
};

/// (min + max) / 2.
inline Float3 boxCenter(Float3 min, Float3 max)
{
    return (min + max) / 2.0f;
}

} // namespace quor::render
