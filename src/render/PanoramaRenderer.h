// SPDX-License-Identifier: LicenseRef-Quor
// Panoramic reconstructions of a volume texture along a dental arch, cached.
#pragma once

#include "core/GrayImage.h"
#include "render/LruCache.h"
#include "render/PanoramaCacheKey.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quor::volume {
struct PanoramicCurve;
}

namespace quor::render {

class VolumeTexture;

/// Resamples a volume texture on the curved surface that stands on an arch in
/// the axial plane and returns an 8-bit gray image: column c follows the arch
/// sample c (taken every `pixelMM` along the arc), rows run from the top of the
/// volume (row 0) down, `pixelMM` apart. Each pixel is the maximum of K samples
/// spread `pixelMM` apart along the arch normal, windowed as the CPU window/level
/// does. Images are cached under a quantised key (`PanoramaCacheKey`), least
/// recently used evicted first. Main thread only; `render` waits for the GPU.
class PanoramaRenderer {
public:
    static constexpr std::size_t targetPoolCapacity = 4;

    /// The one instance of the run: 4 cached images on a low-memory machine, else 8.
    static PanoramaRenderer& shared();
    /// Forgets the shared instance's cached images; nothing when it was never made
    /// (making it builds its GPU programs, which a cache that holds nothing never needs).
    static void clearSharedCache();
    static std::size_t defaultImageCacheLimit();

    explicit PanoramaRenderer(std::size_t imageCacheLimit);
    ~PanoramaRenderer();
    PanoramaRenderer(const PanoramaRenderer&) = delete;
    PanoramaRenderer& operator=(const PanoramaRenderer&) = delete;

    /// The panorama, or nothing when a number is not finite, `pixelMM` or the
    /// window width is not positive, the curve gives no samples, the image would
    /// exceed the GPU's 2-D limit, or a GPU step fails. A failed filter target
    /// returns the unfiltered image.
    std::optional<core::GrayImage> render(const VolumeTexture& volume, const volume::PanoramicCurve& curve,
                                          std::int32_t filterMode, double pixelMM, double thicknessMM,
                                          double windowCenter, double windowWidth, float filterStrength);

    /// The arch as the renderer needs it: the control points (x then y of each,
    /// for the cache key), the length of the arch in mm and its resampling at a
    /// spacing, as (x, y, nx, ny) per sample.
    struct Arch {
        std::vector<double> controlPointCoordinates;
        double lengthMM = 0.0;
        std::function<std::vector<std::array<float, 4>>(double spacingMM)> resample;
    };
    std::optional<core::GrayImage> render(const VolumeTexture& volume, const Arch& arch, std::int32_t filterMode,
                                          double pixelMM, double thicknessMM, double windowCenter,
                                          double windowWidth, float filterStrength);

    void clearCache();
    std::size_t cachedImageCount() const { return m_cache.size(); }
    std::size_t imageCacheLimit() const { return m_cache.limit(); }

private:
    struct Gpu;

    LruCache<PanoramaCacheKey, core::GrayImage, PanoramaCacheKeyHash> m_cache;
    std::unique_ptr<Gpu> m_gpu; // used only inside GPU jobs
};

} // namespace quor::render
