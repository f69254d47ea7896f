// SPDX-License-Identifier: LicenseRef-Quor
// The panorama placed from the segmented teeth: the arch curve, the teeth's height range
// and the frame of the cross-sections.
#pragma once

#include "core/Vec2.h"
#include "core/Vec3.h"
#include "volume/PanoCrossSectionLayout.h"
#include "volume/PanoramicCurve.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quor::volume {

struct Volume;

/// Inclusive voxel bounds of a segmented tooth.
struct VoxelBox {
    int minX = 0;
    int minY = 0;
    int minZ = 0;
    int maxX = 0;
    int maxY = 0;
    int maxZ = 0;
};

/// One tooth numbered by the tooth-numbering model.
struct ToothLabel {
    std::string id;                 ///< unique per label; keys the point lists
    int fdi = 0;
    std::vector<double> centroidMM; ///< the centre in mm when it has three components
    VoxelBox bboxVoxel;
};

/// What the tooth numbering returns for a segmentation: the labels and, per label `id`,
/// that tooth's voxel points.
struct NumberedTeeth {
    std::vector<ToothLabel> labels;
    std::map<std::string, std::vector<core::Vec3>> pointLists;
};

/// A tooth centre on the arch.
struct ArchTooth {
    int fdi = 0;
    core::Vec3 center;
};

/// The fitted arch: x(t) and y(t) polynomials of one degree over t = (slot - 7.5) / 7.5.
struct ArchFit {
    int degree = 0;
    std::vector<double> cx;
    std::vector<double> cy;
};

/// Where the panorama goes when the teeth are known. Each field is present only when it
/// can be derived: `curve` (eleven control points in mm of the axial plane) needs teeth on
/// both sides of an arch; `teethZ` and `crossFrame` need any numbered tooth. Pure maths.
struct PanoramaModelLayout {
    std::optional<PanoramicCurve> curve;
    std::optional<std::pair<double, double>> teethZ;
    std::optional<PanoCrossFrame> crossFrame;

    /// The layout for the numbered teeth of a volume (the numbering of its segmentation).
    static PanoramaModelLayout fromTeeth(const NumberedTeeth& numbered, const Volume& volume);

    /// One centre per distinct FDI number (the first label's), in order of appearance: the
    /// arch teeth the layout accepts.
    static std::vector<ArchTooth> acceptedCentres(const std::vector<std::pair<int, core::Vec3>>& teeth);

    /// The arch through the teeth's slot means, prolonged backwards, resampled to `count`
    /// points; nothing with fewer than 4 slots or without both sides of the arch.
    static std::optional<std::vector<core::Vec2>> archFromTeeth(const std::vector<ArchTooth>& teeth, int count,
                                                                core::Vec2 boundsMM);
    /// The arch slot 0...15 of a permanent tooth (quadrants 1 and 4: 8 - u, 2 and 3: u + 7).
    static std::optional<int> slotOf(int fdi);
    static ArchFit fitArchPolynomials(const std::vector<int>& slots, const std::vector<core::Vec2>& means);
    static core::Vec2 evaluateArch(const ArchFit& fit, double slot);
    /// Points 1 mm apart from `end`, backwards and outwards, 45 + 9 per missing slot mm
    /// long (at most 60), stopping before the first point outside the reconstructed field
    /// (the ellipse inscribed in `boundsMM`, the axial extent).
    static std::vector<core::Vec2> extendArchEnd(int missingSlots, core::Vec2 end, core::Vec2 midpoint,
                                                 core::Vec2 backward, core::Vec2 boundsMM);
};

/// Least-squares polynomial coefficients c0...c_degree (normal equations, Gauss-Jordan with
/// partial pivoting; a pivot of at most 1e-12 gives 0). Empty without samples.
std::vector<double> polynomialLeastSquares(const std::vector<double>& t, const std::vector<double>& y, int degree);

/// `n` points at equal arc lengths along the polyline, from its first to its last point.
std::vector<core::Vec2> resamplePolyline(const std::vector<core::Vec2>& points, int n);

} // namespace quor::volume
