// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PanoramaPicture.h"

#include "render/CpuFallbackRenderer.h"
#include "render/GrayQImage.h"
#include "render/PanoramaRenderer.h"
#include "render/VolumeTexture.h"
#include "volume/Volume.h"

namespace quor::workspace {
namespace {

/// The same owner, or both empty: a weak reference never mistakes a new object at the
/// address of a dropped one for it.
template <typename T>
bool sameOwner(const std::weak_ptr<T>& a, const std::weak_ptr<T>& b)
{
    // Owners are ordered by control block, not by object address, so this also works once the
    // objects are gone, without locking either pointer.
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

bool PanoramaPicture::Source::operator==(const Source& other) const
{
    return sameOwner(volume, other.volume) && sameOwner(texture, other.texture) && curve == other.curve &&
           filterMode == other.filterMode && pixelMM == other.pixelMM && slabMM == other.slabMM &&
           window == other.window && filterStrength == other.filterStrength;
}

std::optional<QImage> PanoramaPicture::of(const Source& source)
{
    // An empty result is remembered as well: a source that gave no picture is not tried again
    // until some part of it changes.
    if (m_source && *m_source == source)
        return m_picture;
    m_source = source;
    m_picture = draw(source);
    return m_picture;
}

std::optional<QImage> PanoramaPicture::draw(const Source& from)
{
    // The locked pointer keeps the volume alive while it is drawn from. A volume that is gone
    // gives no picture even if its texture still exists.
    const auto volume = from.volume.lock();
    if (!volume || from.curve.controlPoints.size() < 2)
        return std::nullopt;
    // A texture that was never set and one already dropped both lock to null, and either way the
    // CPU renderer draws from the volume with the same curve, filter, slab and window values.
    const auto texture = from.texture.lock();
    const std::optional<core::GrayImage> image =
        texture ? render::PanoramaRenderer::shared().render(*texture, from.curve, from.filterMode, from.pixelMM,
                                                            from.slabMM, from.window.center, from.window.width,
                                                            from.filterStrength)
                : render::CpuFallbackRenderer::panorama(*volume, from.curve, from.filterMode, from.pixelMM, from.slabMM,
                                                        from.window.center, from.window.width, from.filterStrength);
    if (!image || image->width() < 1 || image->height() < 1)
        return std::nullopt;
    return render::toQImage(*image);
}

} // namespace quor::workspace
