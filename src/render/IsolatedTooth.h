// SPDX-License-Identifier: LicenseRef-Quor
// A tooth of the teeth map shown alone in the 3-D pane.
#pragma once

#include "render/VolumeRenderParams.h"

#include <memory>
#include <optional>

namespace quor::anatomy {
struct AnatomyTeethMap;
struct AnatomyTooth;
} // namespace quor::anatomy

namespace quor::render {

class ByteVolumeTexture;

/// The renderer's focus on one tooth shown alone and the texture of its smoothed share of
/// the map's cells that the focus names (kept alive by this value): the focus box is the
/// share grid's, the map cells around the tooth's padded box.
struct IsolatedTooth {
    VolumeTeeth::Isolated focus;
    std::shared_ptr<const ByteVolumeTexture> share;

    /// Nothing without a GPU context or when the tooth's box misses the map.
    static std::optional<IsolatedTooth> make(const anatomy::AnatomyTeethMap& map, const anatomy::AnatomyTooth& tooth);
};

} // namespace quor::render
