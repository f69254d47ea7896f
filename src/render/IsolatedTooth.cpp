// SPDX-License-Identifier: LicenseRef-Quor
#include "render/IsolatedTooth.h"

#include "anatomy/AnatomyTeethMap.h"
#include "anatomy/ToothShareGrid.h"
#include "core/FloatConversions.h"
#include "render/ByteVolumeTexture.h"

namespace quor::render {

// Samples one tooth's share of the map on a grid, uploads it as a texture and fills the focus from
// both. A failure at either step returns nothing. The focus holds only the texture's name, so the
// returned value also keeps the texture's owner.
std::optional<IsolatedTooth> IsolatedTooth::make(const anatomy::AnatomyTeethMap& map,
                                                 const anatomy::AnatomyTooth& tooth)
{
    const auto grid = anatomy::ToothShareGrid::make(map, tooth);
    if (!grid)
        return std::nullopt;
    auto share = ByteVolumeTexture::makeShare(*grid);
    if (!share)
        return std::nullopt;
    IsolatedTooth isolated;
    isolated.focus.label = tooth.label;
    isolated.focus.boxMin = core::toFloat3(grid->minMM);
    isolated.focus.boxMax = core::toFloat3(grid->maxMM);
    isolated.focus.share = share->texture();
    isolated.share = std::move(share);
    return isolated;
}

} // namespace quor::render
