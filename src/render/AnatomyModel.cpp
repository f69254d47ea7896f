// SPDX-License-Identifier: LicenseRef-Quor
#include "render/AnatomyModel.h"

#include <algorithm>

namespace quor::render {

namespace AnatomyModelLayers {

// Keeps the fixed sequence of layers and the tables read in step with it. Names and default
// opacities are looked up by the enumerator's numeric value, while walks over the layers follow
// this array, so the enum, this list and both tables have to change together. Part kinds reach
// their layer through a switch, and a model lists each layer once however many parts share it.
const std::array<AnatomyModelLayer, 9>& all()
{
    using L = AnatomyModelLayer;
    static const std::array<AnatomyModelLayer, 9> layers{L::teeth, L::mandible, L::maxilla, L::canal,     L::sinus,
                                                         L::nose,  L::palate,   L::pharynx, L::prosthesis};
    return layers;
}

std::string_view rawValue(AnatomyModelLayer layer)
{
    static constexpr std::array<std::string_view, 9> names{"teeth", "mandible", "maxilla", "canal",     "sinus",
                                                           "nose",  "palate",   "pharynx", "prosthesis"};
    // The index is not range-checked, so the value must be a named enumerator; canal, for
    // instance, is 3 and reads the fourth entry.
    return names[static_cast<std::size_t>(layer)];
}

// Matches exactly, case included: "Teeth" or an empty string gives nothing.
std::optional<AnatomyModelLayer> fromRawValue(std::string_view raw)
{
    for (AnatomyModelLayer layer : all())
        if (rawValue(layer) == raw)
            return layer;
    return std::nullopt;
}

const std::array<float, 9>& defaultOpacityTable()
{
    static const std::array<float, 9> table{1.0f, 0.35f, 0.35f, 0.95f, 0.55f, 0.55f, 0.55f, 0.55f, 1.0f};
    return table;
}

float defaultOpacity(AnatomyModelLayer layer)
{
    return defaultOpacityTable()[static_cast<std::size_t>(layer)];
}

std::map<AnatomyModelLayer, float> defaultOpacities()
{
    std::map<AnatomyModelLayer, float> opacities;
    for (AnatomyModelLayer layer : all())
        opacities[layer] = defaultOpacity(layer);
    return opacities;
}

} // namespace AnatomyModelLayers

AnatomyModelLayer AnatomyModelPart::layerOf(Kind kind)
{
    switch (kind) {
    case Kind::tooth: return AnatomyModelLayer::teeth;
    case Kind::prosthesis: return AnatomyModelLayer::prosthesis;
    case Kind::mandible: return AnatomyModelLayer::mandible;
    case Kind::maxilla: return AnatomyModelLayer::maxilla;
    case Kind::sinus: return AnatomyModelLayer::sinus;
    case Kind::nose: return AnatomyModelLayer::nose;
    case Kind::palate: return AnatomyModelLayer::palate;
    case Kind::pharynx: return AnatomyModelLayer::pharynx;
    }
    // Reached only by a value outside the enum, since each named kind returns above.
    return AnatomyModelLayer::teeth;
}

std::vector<AnatomyModelLayer> AnatomyModelAssets::availableLayers(bool includeCanal) const
{
    std::vector<AnatomyModelLayer> layers;
    for (AnatomyModelLayer layer : AnatomyModelLayers::all()) {
        const bool used = std::ranges::any_of(parts, [layer](const AnatomyModelPart& part) {
            return AnatomyModelPart::layerOf(part.kind) == layer;
        });
        // No part kind maps to canal, so only the flag can bring it in: a tooth and a mandible
        // part with the flag set give teeth, mandible, canal.
        if (used || (layer == AnatomyModelLayer::canal && includeCanal))
            layers.push_back(layer);
    }
    return layers;
}

} // namespace quor::render
