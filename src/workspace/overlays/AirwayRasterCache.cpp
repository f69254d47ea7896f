// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/AirwayRasterCache.h"

#include <algorithm>
#include <cmath>

namespace quor::workspace {
namespace {

using anatomy::AirwayAnalysis::Profile;

// Colours the airway voxels that a pane's slice cuts and keeps the latest rasters for redraws.
// image() looks the view up by its key and calls build() only on a miss. build() picks a reduced
// raster size, limits the scan to the footprint of the profile's voxel box and gives each pixel
// there the colour of its voxel's height bin. A view with nothing to draw is stored as an empty
// result, so it is not scanned again while its entry lasts.
struct Extent {
    double uMin = 0, uMax = 0, vMin = 0, vMax = 0;
};

/// The box's footprint on the plane, or none when the box lies wholly on one side.
std::optional<Extent> boxFootprint(const Profile& profile, const PanePlane& plane)
{
    // The ends start inverted, so the first corner replaces all four of them.
    Extent extent{1e300, -1e300, 1e300, -1e300};
    bool anyAbove = false;
    bool anyBelow = false;
    // The three bits of the corner number pick the near or far side of x, y and z: corner 5 is far
    // in x and z and near in y.
    for (int corner = 0; corner < 8; ++corner) {
        core::Vec3 voxel;
        voxel.x = profile.boxOrigin[0] + ((corner & 1) ? profile.boxSize[0] : 0);
        voxel.y = profile.boxOrigin[1] + ((corner & 2) ? profile.boxSize[1] : 0);
        voxel.z = profile.boxOrigin[2] + ((corner & 4) ? profile.boxSize[2] : 0);
        // (corner − 0.5) × spacing: the box holds the whole of its border voxels.
        const core::Vec3 mm{(voxel.x - 0.5) * profile.spacing.x, (voxel.y - 0.5) * profile.spacing.y,
                            (voxel.z - 0.5) * profile.spacing.z};
        const core::Vec3 offset = mm - plane.planeCenterMM;
        const double u = plane.uMM.dot(offset);
        const double v = plane.vMM.dot(offset);
        const double n = plane.nMM.dot(offset);
        extent.uMin = std::min(extent.uMin, u);
        extent.uMax = std::max(extent.uMax, u);
        extent.vMin = std::min(extent.vMin, v);
        extent.vMax = std::max(extent.vMax, v);
        anyAbove = anyAbove || n > 0;
        anyBelow = anyBelow || n < 0;
    }
    // A corner lying exactly on the plane counts for neither side, so a box that only touches the
    // slice with a face gives no footprint.
    if (!anyAbove || !anyBelow)
        return std::nullopt;
    return extent;
}

/// First and last pixel index touched by [lo, hi] mm of an extent, with a pixel of margin.
std::pair<int, int> pixelRange(double lo, double hi, double extentMM, int pixels)
{
    // Zero millimetres is the middle of the raster. With 100 mm over 320 pixels, -10 to 10 mm
    // gives 128 to 192, widened to 127 and 193. A range well outside the raster ends up with first
    // above last, which build() takes as nothing to draw.
    const int first = std::max(0, static_cast<int>((lo / extentMM + 0.5) * pixels) - 1);
    const int last = std::min(static_cast<int>((hi / extentMM + 0.5) * pixels) + 1, pixels - 1);
    return {first, last};
}

} // namespace

AirwayRasterCache& AirwayRasterCache::shared()
{
    static AirwayRasterCache cache;
    return cache;
}

std::array<double, 3> AirwayRasterCache::widthColor(double areaMM2)
{
    // Maps 50 to 300 mm² onto 0 to 1. An area of 112.5 gives t = 0.25 and k = 0.5, so the colour
    // is (0.93, 0.485, 0.10), halfway from red to amber.
    const double t = (areaMM2 - 50) / 250;
    // Written as a negation so that an area that is not a number also turns red.
    if (!(t >= 0))
        return {0.86, 0.20, 0.20};
    if (t < 0.5) {
        const double k = 2 * t;
        return {0.86 + 0.14 * k, 0.20 + 0.57 * k, 0.20 - 0.20 * k};
    }
    if (t < 1) {
        const double k = 2 * (t - 0.5);
        return {1 - 0.69 * k, 0.77 - 0.16 * k, k};
    }
    return {0.31, 0.61, 1.0};
}

QSize AirwayRasterCache::rasterSize(const QRectF& imageRect)
{
    // An 800 × 400 rectangle is scaled by 0.4 to 320 × 160; the lower limit of one pixel keeps a
    // very thin image valid.
    const double scale = std::min(320 / std::max(imageRect.width(), imageRect.height()), 1.0);
    return {std::max(1, static_cast<int>(std::floor(imageRect.width() * scale))),
            std::max(1, static_cast<int>(std::floor(imageRect.height() * scale)))};
}

std::optional<QImage> AirwayRasterCache::build(const Profile& profile, const PanePlane& plane)
{
    const QRectF& rect = plane.imageRect;
    if (!(rect.width() > 1) || !(rect.height() > 1) || !(plane.widthMM > 0) || !(plane.heightMM > 0))
        return std::nullopt;
    const QSize size = rasterSize(rect);
    const int W = size.width();
    const int H = size.height();
    const auto footprint = boxFootprint(profile, plane);
    if (!footprint)
        return std::nullopt;
    const auto [c0, c1] = pixelRange(footprint->uMin, footprint->uMax, plane.widthMM, W);
    const auto [r0, r1] = pixelRange(footprint->vMin, footprint->vMax, plane.heightMM, H);
    if (c0 > c1 || r0 > r1)
        return std::nullopt;

    QImage raster(W, H, QImage::Format_RGBA8888_Premultiplied);
    raster.fill(Qt::transparent);
    bool coloured = false;
    for (int row = r0; row <= r1; ++row) {
        uchar* line = raster.scanLine(row);
        for (int column = c0; column <= c1; ++column) {
            // Samples the pixel's centre, so the raster lines up with the slice when it is
            // stretched over the image rectangle.
            const QPointF view(rect.left() + rect.width() * (column + 0.5) / W,
                               rect.top() + rect.height() * (row + 0.5) / H);
            const auto [x, y, z] = profile.voxelIndex(plane.pointMM(view));
            if (!profile.containsVoxel(x, y, z))
                continue;
            const int bin = profile.binIndex(x, y, z);
            if (bin < 0 || bin >= static_cast<int>(profile.areaMM2.size()))
                continue;
            const auto colour = widthColor(profile.areaMM2[static_cast<std::size_t>(bin)]);
            uchar* pixel = line + 4 * column;
            // The format is premultiplied, so each channel already carries the 0.45 alpha. A full
            // channel floors from 114.75 to 114, the alpha written below, and no channel may
            // exceed it.
            for (std::size_t c = 0; c < 3; ++c)
                pixel[c] = static_cast<uchar>(std::floor(colour[c] * 0.45 * 255));
            pixel[3] = 114;
            coloured = true;
        }
    }
    if (!coloured)
        return std::nullopt;
    return raster;
}

std::optional<QImage> AirwayRasterCache::image(const Profile& profile, const PanePlane& plane)
{
    // The profile counts only by id and range, so changed areas need a new id to show.
    const Key key{profile.id,         profile.top, profile.bottom,  plane.planeCenterMM, plane.uMM, plane.vMM,
                  plane.imageRect, plane.widthMM, plane.heightMM};
    // A hit does not move its entry forward, so the raster dropped at capacity is the one built
    // first, not the one used least recently.
    for (const auto& entry : m_entries)
        if (entry.first == key)
            return entry.second;
    ++m_builds;
    std::optional<QImage> result = build(profile, plane);
    m_entries.emplace_front(key, result);
    if (m_entries.size() > kCapacity)
        m_entries.pop_back();
    return result;
}

} // namespace quor::workspace
