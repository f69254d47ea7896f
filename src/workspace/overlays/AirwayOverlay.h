// SPDX-License-Identifier: LicenseRef-Quor
// The measured airway drawn over a slice pane, its legend and its report picture.
#pragma once

#include "anatomy/AirwayAnalysis.h"
#include "core/Vec3.h"
#include "workspace/overlays/AirwayReportRow.h"
#include "workspace/overlays/PanePlane.h"

#include <QtCore/QLineF>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <optional>

class QPainter;

namespace quor::volume {
struct Volume;
}

namespace quor::workspace {

/// Draws the measured airway on a slice pane: the lumen-width colour map of the
/// cut airway voxels (from `AirwayRasterCache::shared()`), the upper and lower
/// boundary of the measured range as blue lines, and the narrowest level as a dashed
/// red line labelled with its area. On a pane the height direction crosses (the axial
/// one) only the colour map shows. A stateless value; main thread. The profile is not
/// copied (its voxel mask can be large and panes redraw at the display rate): it must
/// outlive `paint`, and nothing is drawn without one.
struct AirwayOverlay {
    const anatomy::AirwayAnalysis::Profile* profile = nullptr;
    PanePlane plane;

    void paint(QPainter& painter) const;

    /// "Дых. пути 12.3 см³ · узкое 87 мм² · 53 мм", with " · низ за краем снимка" when
    /// the measured airway ends at the lower edge of the scan.
    static QString legendText(const anatomy::AirwayAnalysis::Profile& profile);

    /// The line (view points) where the middle level of a bin cuts the plane, long
    /// enough to cross the whole image; none when the plane is within about 11.5° of
    /// being perpendicular to the height direction.
    static std::optional<QLineF> binLine(int bin, const anatomy::AirwayAnalysis::Profile& profile,
                                         const PanePlane& plane);
    /// Where a label or grip of a bin's level goes: the rightmost of 65 samples of the
    /// bin line inside the image inset by 28 points left and right, 18 top and bottom.
    static std::optional<QPointF> labelAnchor(int bin, const anatomy::AirwayAnalysis::Profile& profile,
                                              const PanePlane& plane);

    /// A 100 × 100 mm slice through the narrowest level, centred on the airway there,
    /// windowed, with the overlay on top, rendered at 800 × 800 pixels. None for an
    /// empty box, no airway voxel at the narrowest bin or a window width that is not
    /// positive.
    static std::optional<QImage> reportSnapshot(const volume::Volume& volume,
                                                const anatomy::AirwayAnalysis::Profile& profile, const core::Vec3& u,
                                                const core::Vec3& v, const core::Vec3& n, double windowCenter,
                                                double windowWidth);
    /// The report's airway row: the three figures, the note and `image`.
    static AirwayReportRow reportRow(const anatomy::AirwayAnalysis::Profile& profile, std::optional<QImage> image);
    /// The mean position (voxel × spacing) of the airway voxels at the narrowest bin.
    static std::optional<core::Vec3> narrowestCentre(const anatomy::AirwayAnalysis::Profile& profile);
};

} // namespace quor::workspace
