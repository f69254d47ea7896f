// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PaneSliceSource.h"

#include "render/CpuFallbackRenderer.h"
#include "render/MprRenderer.h"
#include "volume/Volume.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace quor::workspace {
namespace {

int slicePixels(double points, double scale) { return std::max(1, static_cast<int>(std::lround(points * scale))); }

/// The slices last drawn on the CPU with what they were drawn from. The panes are rebuilt
/// on every change of the workspace (each step of a crosshair drag) and a CPU slice takes
/// longer than a frame, so a pane whose slice did not change gets the very image it shows
/// (the GPU renderer keeps a cache of its own). The volume is held weakly: a dropped volume
/// is neither kept alive nor mistaken for a new one at its address.
class CpuStills {
public:
    std::optional<QImage> image(const std::shared_ptr<const volume::Volume>& volume, const render::MprRequest& request)
    {
        std::erase_if(m_stills, [](const Still& s) { return s.volume.expired(); });
        const auto found = std::ranges::find_if(m_stills, [&](const Still& s) {
            return s.request == request && !s.volume.owner_before(volume) && !volume.owner_before(s.volume);
        });
        if (found != m_stills.end()) {
            Still still = *found;
            m_stills.erase(found);
            m_stills.push_front(still);
            return still.image;
        }
        std::optional<QImage> drawn = render::CpuFallbackRenderer::mpr(*volume, request);
        if (!drawn)
            return std::nullopt;
        m_stills.push_front({volume, request, *drawn});
        if (m_stills.size() > kKept)
            m_stills.pop_back();
        return drawn;
    }

private:
    /// The three grid panes and the enlarged one, with room to spare.
    static constexpr std::size_t kKept = 6;
    struct Still {
        std::weak_ptr<const volume::Volume> volume;
        render::MprRequest request;
        QImage image;
    };
    std::deque<Still> m_stills; // the most recently used first
};

} // namespace

render::MprRequest PaneSliceSource::request(QSizeF size, double scale) const
{
    render::MprRequest r;
    r.centerMM = center;
    r.uMM = u;
    r.vMM = v;
    r.nMM = n;
    r.widthPx = slicePixels(size.width(), scale);
    r.heightPx = slicePixels(size.height(), scale);
    r.pixelMM = pixelMMperPt / scale;
    r.thicknessMM = slabMM;
    r.slabMode = slabMode;
    r.window = window;
    r.filterMode = filterMode;
    r.filterStrength = filterStrength;
    r.overlay = overlayTexture ? overlay : std::nullopt;
    r.densityMap = densityMap;
    return r;
}

std::optional<QImage> PaneSliceSource::renderImage(QSizeF size, double scale) const
{
    const render::MprRequest r = request(size, scale);
    if (texture)
        return render::MprRenderer::shared().render(*texture, r.overlay ? overlayTexture.get() : nullptr, r);
    if (!volume)
        return std::nullopt;
    static CpuStills stills; // main thread only, as the panes
    return stills.image(volume, r);
}

void PaneSliceSource::prefetchImage(QSizeF size, double scale) const
{
    if (!texture)
        return;
    const render::MprRequest r = request(size, scale);
    render::MprRenderer::shared().prefetch(*texture, r.overlay ? overlayTexture.get() : nullptr, r);
}

render::MprLiveParams PaneSliceSource::liveParams(QSizeF size) const
{
    render::MprLiveParams p;
    p.centerMM = center;
    p.uMM = u;
    p.vMM = v;
    p.nMM = n;
    p.widthMM = size.width() * pixelMMperPt;
    p.heightMM = size.height() * pixelMMperPt;
    p.thicknessMM = slabMM;
    p.slabMode = slabMode;
    p.windowCenter = window.center;
    p.windowWidth = window.width;
    p.filterMode = filterMode;
    p.filterStrength = filterStrength;
    p.overlay = overlayTexture ? overlay : std::nullopt;
    p.densityMap = densityMap;
    return p;
}

std::optional<int> PaneSliceSource::huForPoint(QPointF point, double widthMM, double heightMM) const
{
    if (!volume)
        return std::nullopt;
    const volume::Volume& vol = *volume;
    const core::Vec3 p = center + u * ((point.x() - 0.5) * widthMM) + v * ((point.y() - 0.5) * heightMM);
    const core::Vec3 s = vol.voxelSpacing;
    const core::Vec3 extent{vol.cols * s.x, vol.rows * s.y, vol.slices * s.z};
    if (p.x < 0 || p.y < 0 || p.z < 0 || p.x > extent.x || p.y > extent.y || p.z > extent.z)
        return std::nullopt;
    const double r = vol.sampleTrilinear(p.x / s.x, p.y / s.y, p.z / s.z);
    const double hu = vol.rescaleSlope * r + vol.rescaleIntercept;
    if (!std::isfinite(hu))
        return std::nullopt;
    return static_cast<int>(std::lround(hu));
}

} // namespace quor::workspace
