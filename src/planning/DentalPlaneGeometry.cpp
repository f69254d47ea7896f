// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/DentalPlaneGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quor::planning {

using core::Vec3;
using volume::Mat3;

// Works out the axes of the axial, sagittal and coronal panes and the geometry built on them:
// rotations, clamping to the volume, scroll steps, cross-plane lines, pane rectangles and the view
// turned to a miniscrew. `dentalPlaneBasis` is the centre of it; the cross-plane lines and the
// miniscrew orientation both take their normals from it. Nothing here keeps state between calls.
// Near-zero vectors are caught by small length thresholds before a division.
std::string_view dentalPlaneName(DentalPlane plane)
{
    switch (plane) {
    case DentalPlane::axial:
        return "axial";
    case DentalPlane::sagittal:
        return "sagittal";
    case DentalPlane::coronal:
        return "coronal";
    }
    return "axial";
}

std::optional<DentalPlane> dentalPlaneFromName(std::string_view name)
{
    // Compares with the names from `dentalPlaneName`, so the two can't drift apart; the match is
    // exact, including case.
    for (const DentalPlane plane : kDentalPlanes)
        if (dentalPlaneName(plane) == name)
            return plane;
    return std::nullopt;
}

namespace {

// The part of `candidate` orthogonal to the unit normal, or nothing when too short.
std::optional<Vec3> orthogonalised(const Vec3& candidate, const Vec3& normal)
{
    const Vec3 rest = candidate - normal * normal.dot(candidate);
    const double len = rest.length();
    // Written as a negated comparison so that a NaN length is refused as well.
    if (!(len >= 1e-6))
        return std::nullopt;
    return rest / len;
}

} // namespace

// Takes the normal from m and the in-plane vertical from q, so the normal can tilt while the
// pane's upright reference stays put. With both identity, axial gives u (1, 0, 0), v (0, 1, 0), n
// (0, 0, 1), and sagittal gives u (0, 1, 0), v (0, 0, -1), n (-1, 0, 0).
DentalPlaneAxes dentalPlaneBasis(DentalPlane plane, const Mat3& m, const Mat3& q)
{
    Vec3 normal;
    Vec3 vCandidate;
    switch (plane) {
    case DentalPlane::axial:
        normal = m.column(2);
        vCandidate = q.column(1);
        break;
    case DentalPlane::sagittal:
        normal = -m.column(0);
        vCandidate = -q.column(2);
        break;
    case DentalPlane::coronal:
        normal = m.column(1);
        vCandidate = -q.column(2);
        break;
    }
    normal = normal.normalized();
    std::optional<Vec3> v = orthogonalised(vCandidate, normal);
    if (!v) {
        // Reached when the normal runs along the candidate. The axis chosen is never close to the
        // normal: if |x| is at least 0.9, y is at most about 0.44.
        const Vec3 fallback = std::abs(normal.x) >= 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
        v = orthogonalised(fallback, normal);
    }
    const Vec3 vAxis = v.value_or(Vec3{0, 1, 0});
    // This order makes u, v, n right-handed, with u x v = n.
    const Vec3 u = vAxis.cross(normal).normalized();
    return {u, vAxis, normal};
}

Mat3 rotationMatrixAboutAxis(const Vec3& axis, double angle)
{
    const double len = axis.length();
    // An axis without a usable direction, NaN included, means no rotation.
    if (!(len > 1e-9))
        return Mat3::identity();
    const Vec3 k = axis / len;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    // Columns of Rodrigues' matrix.
    return Mat3::fromColumns({t * k.x * k.x + c, t * k.x * k.y + s * k.z, t * k.x * k.z - s * k.y},
                             {t * k.x * k.y - s * k.z, t * k.y * k.y + c, t * k.y * k.z + s * k.x},
                             {t * k.x * k.z + s * k.y, t * k.y * k.z - s * k.x, t * k.z * k.z + c});
}

Mat3 multiply(const Mat3& a, const Mat3& b)
{
    // The product applies b first, then a.
    return Mat3::fromColumns(a * b.column(0), a * b.column(1), a * b.column(2));
}

double determinant(const Mat3& m)
{
    return m.column(0).dot(m.column(1).cross(m.column(2)));
}

Vec3 clampToExtent(const Vec3& p, const Vec3& extent)
{
    // The inner max keeps the upper bound from falling below 0, which `std::clamp` does not allow.
    return {std::clamp(p.x, 0.0, std::max(extent.x, 0.0)), std::clamp(p.y, 0.0, std::max(extent.y, 0.0)),
            std::clamp(p.z, 0.0, std::max(extent.z, 0.0))};
}

Vec3 clampToExtentInPlane(const Vec3& p, const Vec3& n, const Vec3& extent)
{
    const Vec3 c = clampToExtent(p, extent);
    // Moves the clamped point back along n, which must be a unit vector, onto the plane through p.
    // With extent 10 on each axis, p = (12, 5, 5) and n = (0.6, 0.8, 0), the clamp gives (10, 5,
    // 5) and the shift of 1.2 gives (10.72, 5.96, 5). Staying in the plane wins over staying in
    // the box.
    return c + n * n.dot(p - c);
}

Mat3 straightOrientation(const Mat3& voxelToLPS, bool hasOrientation)
{
    // For a rotation the transpose is the inverse, so the columns become the patient axes
    // expressed in the voxel frame.
    return hasOrientation ? voxelToLPS.transposed() : Mat3::identity();
}

double voxelStepAlong(const Vec3& direction, const Vec3& spacing)
{
    const double length = direction.length();
    if (!(length > 1e-9))
        return 0.0;
    const Vec3 inVoxels{direction.x / spacing.x, direction.y / spacing.y, direction.z / spacing.z};
    // Voxel lengths crossed per millimetre. Spacing (0.5, 0.5, 1) gives a 0.5 mm step along x, 1
    // mm along z and about 0.63 mm along their diagonal.
    const double voxelsPerMM = inVoxels.length() / length;
    // Zero spacing ends up here as infinity or NaN and yields a step of 0.
    if (!std::isfinite(voxelsPerMM) || !(voxelsPerMM > 0))
        return 0.0;
    return 1.0 / voxelsPerMM;
}

std::vector<std::pair<DentalPlane, core::Vec2>> crossPlaneDirections(DentalPlane plane, const Mat3& m, const Mat3& q)
{
    const DentalPlaneAxes pane = dentalPlaneBasis(plane, m, q);
    std::vector<std::pair<DentalPlane, core::Vec2>> lines;
    for (const DentalPlane other : kDentalPlanes) {
        if (other == plane)
            continue;
        // The other plane cuts this pane along the line common to both planes.
        const Vec3 along = pane.n.cross(dentalPlaneBasis(other, m, q).n);
        const double length = along.length();
        // Parallel planes share no line, so the result may hold fewer than two entries.
        if (!(length > 1e-9))
            continue;
        const Vec3 unit = along / length;
        const core::Vec2 inPane{unit.dot(pane.u), unit.dot(pane.v)};
        const double inPaneLength = inPane.length();
        if (!(inPaneLength > 1e-9))
            continue;
        lines.emplace_back(other, inPane / inPaneLength);
    }
    return lines;
}

std::vector<PaneRect> clipRectsToLocal(const std::vector<PaneRect>& frames, const std::optional<PaneRect>& container)
{
    std::vector<PaneRect> local;
    if (!container || container->isEmpty())
        return local;
    const PaneRect& c = *container;
    for (const PaneRect& f : frames) {
        if (f.isEmpty())
            continue;
        const double left = std::max(f.x, c.x);
        const double top = std::max(f.y, c.y);
        // Sizes are measured from the clipped corner, positions from the container's. A frame at x
        // 50, width 100, in a container at x 100, width 200, becomes x 0, width 50. A frame
        // outside gives a negative size, hence the second emptiness test.
        const PaneRect cut{left - c.x, top - c.y, std::min(f.x + f.width, c.x + c.width) - left,
                           std::min(f.y + f.height, c.y + c.height) - top};
        if (!cut.isEmpty())
            local.push_back(cut);
    }
    return local;
}

bool anyRectContains(const std::vector<PaneRect>& rects, double x, double y, double height)
{
    // y counts up from the bottom while the rectangles count down from the top: in a height of
    // 100, y 30 is row 70. The far edges are excluded, so a point on a shared border belongs to
    // one rectangle.
    const double top = height - y;
    return std::ranges::any_of(rects, [x, top](const PaneRect& r) {
        return !r.isEmpty() && x >= r.x && x < r.x + r.width && top >= r.y && top < r.y + r.height;
    });
}

MiniscrewReviewOrientation MiniscrewReviewOrientation::make(const Mat3& anatomical, const Vec3& direction)
{
    MiniscrewReviewOrientation orientation;
    orientation.anatomicalRotation = anatomical;
    double best = 0.0;
    for (const DentalPlane plane : kDentalPlanes) {
        const DentalPlaneAxes axes = dentalPlaneBasis(plane, anatomical, anatomical);
        const double along = direction.dot(axes.n);
        // Strictly larger only: a tie keeps the earlier plane (axial always sets the start).
        if (plane != DentalPlane::axial && !(std::abs(along) > best))
            continue;
        best = std::abs(along);
        orientation.transversePlane = plane;
        // The normal is flipped to the direction's side, so the later turn is at most a quarter.
        // With identity axes, (0.8, 0, 0.6) picks sagittal, whose product is -0.8, and stores (1,
        // 0, 0).
        orientation.sourceNormal = along >= 0 ? axes.n : -axes.n;
        orientation.halfTurnAxis = axes.u;
    }
    return orientation;
}

Mat3 MiniscrewReviewOrientation::alignedRotation(const Vec3& direction) const
{
    const Vec3 c = sourceNormal.cross(direction);
    const double k = c.length();
    const double dot = sourceNormal.dot(direction);
    Mat3 turn;
    // Parallel vectors give no cross product to turn about. Same way needs no turn; opposite ways
    // need a half turn, about the stored in-plane axis because it is perpendicular to the normal.
    if (k < 1e-12) {
        if (dot >= 0)
            return anatomicalRotation;
        turn = rotationMatrixAboutAxis(halfTurnAxis, std::numbers::pi);
    } else {
        // Both arguments scale with the direction's length, so it needn't be a unit vector for the
        // angle to be right.
        turn = rotationMatrixAboutAxis(c / k, std::atan2(k, dot));
    }
    return multiply(turn, anatomicalRotation);
}

} // namespace quor::planning
