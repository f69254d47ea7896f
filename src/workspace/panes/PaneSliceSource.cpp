// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PaneSliceSource.h"

#include "render/MprRenderer.h"
#include "volume/Volume.h"
#include "workspace/panes/CpuSliceStills.h"

#include <algorithm>
#include <cmath>

namespace quor::workspace {
namespace {

int slicePixels(double points, double scale) { return std::max(1, static_cast<int>(std::lround(points * scale))); }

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
    return CpuSliceStills::shared().image(volume, r);
}

void PaneSliceSource::prefetchImage(QSizeF size, double scale) const
{
    const render::MprRequest r = request(size, scale);
    if (texture)
        render::MprRenderer::shared().prefetch(*texture, r.overlay ? overlayTexture.get() : nullptr, r);
    else
        CpuSliceStills::shared().prefetch(volume, r);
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
