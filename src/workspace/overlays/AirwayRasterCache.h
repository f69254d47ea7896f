// SPDX-License-Identifier: LicenseRef-Quor
// The airway's lumen-width colour map for one pane, and the small cache that keeps it.
#pragma once

#include "anatomy/AirwayAnalysis.h"
#include "core/Uuid.h"
#include "core/Vec3.h"
#include "workspace/overlays/PanePlane.h"

#include <QtCore/QRectF>
#include <QtGui/QImage>

#include <array>
#include <deque>
#include <optional>
#include <utility>

namespace quor::workspace {

/// Colour maps of the measured airway on slice panes: every airway voxel of the
/// measured range that a pane's slice cuts is coloured by the cross-section area of
/// its height bin (red where narrow, amber, blue where wide) at alpha 0.45, on a raster
/// of at most 320 pixels on its longer side. Panes redraw often, so the last 6 rasters
/// are kept, keyed by the profile's id and range and the pane's plane and image
/// rectangle (not its normal). Main thread only; no lock.
class AirwayRasterCache {
public:
    static constexpr std::size_t kCapacity = 6;

    struct Key {
        core::Uuid id;
        int top = 0;
        int bottom = 0;
        core::Vec3 center;
        core::Vec3 u;
        core::Vec3 v;
        QRectF rect;
        double widthMM = 0.0;
        double heightMM = 0.0;
        bool operator==(const Key&) const = default;
    };

    /// The process-wide cache the panes share.
    static AirwayRasterCache& shared();

    /// The colour map for the pane (from the cache when this view was built before, a
    /// missing raster included); none when the slice cuts no airway of the range.
    std::optional<QImage> image(const anatomy::AirwayAnalysis::Profile& profile, const PanePlane& plane);

    /// Red (≤ 50 mm²) through amber (175 mm²) to blue (≥ 300 mm²), components 0…1.
    static std::array<double, 3> widthColor(double areaMM2);
    /// Builds the raster without the cache.
    static std::optional<QImage> build(const anatomy::AirwayAnalysis::Profile& profile, const PanePlane& plane);
    /// The raster size for an image rectangle: at most 320 pixels on the longer side, never enlarged.
    static QSize rasterSize(const QRectF& imageRect);

    /// Rasters built so far by this cache (misses).
    int builds() const { return m_builds; }
    std::size_t size() const { return m_entries.size(); }

private:
    std::deque<std::pair<Key, std::optional<QImage>>> m_entries; // newest first
    int m_builds = 0;
};

} // namespace quor::workspace
