// SPDX-License-Identifier: LicenseRef-Quor
// Offscreen oblique slices and slabs of a volume texture, windowed and cached.
#pragma once

#include "render/LruCache.h"
#include "render/MprRequest.h"

#include <QtGui/QImage>

#include <cstddef>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quor::render {

class VolumeTexture;

/// Draws one MPR image of a `VolumeTexture` on the GPU and returns it: an 8-bit
/// gray image (QImage::Format_Grayscale8), or a colour image (Format_RGB32, bytes
/// B, G, R, 255) when the request carries an overlay and an overlay volume is
/// given. Images are cached under the exact request and texture IDs, least
/// recently used evicted first. Main thread only; `render` waits for the GPU.
/// Without a GPU context every render gives nothing and callers draw on the CPU.
class MprRenderer {
public:
    using SlabMode = MprSlabMode;
    using Request = MprRequest;
    using CacheKey = MprCacheKey;

    /// Render targets kept per kind and size.
    static constexpr std::size_t targetPoolCapacity = 6;

    /// The one instance of the run: 8 cached images on a low-memory machine, else 24.
    static MprRenderer& shared();
    /// Forgets the shared instance's cached images; nothing when it was never made
    /// (making it builds its GPU programs, which a cache that holds nothing never needs).
    static void clearSharedCache();
    static std::size_t defaultImageCacheLimit();

    explicit MprRenderer(std::size_t imageCacheLimit);
    ~MprRenderer();
    MprRenderer(const MprRenderer&) = delete;
    MprRenderer& operator=(const MprRenderer&) = delete;

    /// The image, or nothing when the request is not drawable (`MprRequest::isDrawable`),
    /// is larger than the GPU's 2-D limit, or any GPU step fails. Nothing is cached
    /// after a failure. A failed filter target returns the unfiltered image.
    std::optional<QImage> render(const VolumeTexture& volume, const VolumeTexture* overlayVolume,
                                 const Request& request);
    /// Starts drawing `request` on the GPU without waiting, so that a `render` of it that
    /// follows finds the image under way or done instead of starting it then (a view that
    /// knows its next requests early lets the GPU draw while it paints). Nothing when the
    /// image is cached, under way or would not be drawn. At most `pendingLimit` draws wait
    /// to be taken, the oldest forgotten first (its draw still finishes, and a render of it
    /// draws it again): enough for the comparison export, which starts its six slices at once.
    void prefetch(const VolumeTexture& volume, const VolumeTexture* overlayVolume, const Request& request);
    static constexpr std::size_t pendingLimit = 8;
    std::size_t pendingCount() const { return m_pending.size(); }

    /// Forgets every cached image and every draw under way; the render targets stay.
    void clearCache();
    std::size_t cachedImageCount() const { return m_cache.size(); }
    std::size_t imageCacheLimit() const { return m_cache.limit(); }

private:
    struct Gpu;
    using PendingImage = std::shared_future<std::optional<QImage>>;

    bool canDraw(const VolumeTexture& volume, const Request& request) const;
    std::optional<PendingImage> takePending(const CacheKey& key);

    LruCache<CacheKey, QImage, MprCacheKeyHash> m_cache;
    std::vector<std::pair<CacheKey, PendingImage>> m_pending; // oldest first
    std::unique_ptr<Gpu> m_gpu; // used only inside GPU jobs
};

} // namespace quor::render
