// SPDX-License-Identifier: LicenseRef-Quor
#include "pano/PanoCrossSection.h"

#include "pano/PanoCrossSectionLayout.h"

// oneTBB names a member "emit", which Qt defines as a keyword macro.
#pragma push_macro("emit")
#undef emit
#include "core/Parallel.h"
#pragma pop_macro("emit")

#include <algorithm>
#include <cmath>

namespace quor::pano {

namespace {

// Places section planes along a curve, samples their images from the volume, and moves a selection
// and stored measurements over to a rebuilt list. makeCrossSections settles the geometry first,
// turns each plane into a grid in voxel coordinates and then fills all images in parallel. Ids are
// random per build, so carrySectionID matches old to new by plane or arc position.
// sectionMeasurements passes over stored sections without a plane, so bindUnplacedMeasuredSections
// has to run before those can appear.
core::Vec3 toVoxel(const core::Vec3& mm, const core::Vec3& spacing)
{
    return {mm.x / spacing.x, mm.y / spacing.y, mm.z / spacing.z};
}

int sideInPixels(double lengthMM, double pixelMM)
{
    const double pixels = std::round(lengthMM / pixelMM);
    // The negated test also catches NaN, so a bad length gives one pixel and a side is never zero.
    if (!(pixels >= 1.0))
        return 1;
    // The cap is applied while the value is still a double, since casting one too large for int is
    // undefined. 30 mm at 0.25 mm gives 120 pixels.
    return static_cast<int>(std::min(pixels, static_cast<double>(CrossSectionLimits::maxSide)));
}

/// The sampling geometry of one section, in voxel coordinates.
struct SectionGrid {
    core::Vec3 origin;
    core::Vec3 rowStep;
    core::Vec3 columnStep;
    core::Vec3 slabStep;
};

SectionGrid gridOf(const PanoCrossSection& section, const core::Vec3& spacing, int width, int height, double pixel,
                   int layers)
{
    // The origin is the centre of the first pixel in the first layer, hence the minus one: 120
    // pixels of 0.25 mm reach 14.875 mm to each side of the centre, not 15.
    const core::Vec3 originMM = section.centerMM - section.uMM * (pixel * (width - 1) / 2.0) -
                                section.vMM * (pixel * (height - 1) / 2.0) -
                                section.nMM * (pixel * (layers - 1) / 2.0);
    // Order matters here: moving down a row follows v and moving along a row follows u.
    return {toVoxel(originMM, spacing), toVoxel(section.vMM * pixel, spacing), toVoxel(section.uMM * pixel, spacing),
            toVoxel(section.nMM * pixel, spacing)};
}

} // namespace

std::vector<PanoCrossSection> makeCrossSections(const volume::Volume& volume, const CrossSectionRequest& request,
                                                const volume::VolumeWorkCancellation* cancellation)
{
    const core::Vec3& spacing = volume.voxelSpacing;
    // The 0.1 mm floor keeps very fine volumes from inflating the pixel count.
    const double pixel = std::max(std::min({spacing.x, spacing.y, spacing.z}), 0.1);
    if (!std::isfinite(pixel))
        return {};
    const int width = sideInPixels(request.widthMM, pixel);
    const int height = sideInPixels(request.heightMM, pixel);
    const double thicknessPixels = std::round(request.thicknessMM / pixel);
    // 1 mm at 0.25 mm pixels averages 4 layers, while 0.3 mm rounds to 1 and takes a single
    // sample. NaN also fails the comparison and gives one layer.
    const int layers = thicknessPixels >= 2.0 ? static_cast<int>(std::min(thicknessPixels, 4096.0)) : 1;
    // Half the volume's height plus the offset: 400 slices of 0.25 mm put the centre at 50 mm.
    const double centerZ = request.zOffsetMM + volume.slices * spacing.z / 2.0;
    const double tolerance = sectionPlaneTolerance(pixel);

    std::vector<PanoCrossSection> sections;
    for (const PanoCrossSectionLayout::PlacedPlane& placed :
         PanoCrossSectionLayout::sectionPlanes(request.curve, request.spacingMM, centerZ, CrossSectionLimits::maxSections)) {
        PanoCrossSection section;
        section.arcPositionMM = placed.arcPositionMM;
        section.centerMM = placed.plane.center;
        section.uMM = placed.plane.u;
        section.vMM = placed.plane.v;
        section.nMM = placed.plane.n;
        sections.push_back(std::move(section));
    }
    std::vector<PanoSectionPlane> regular;
    regular.reserve(sections.size());
    for (const PanoCrossSection& section : sections)
        regular.push_back(section.plane());
    // The list is cut before matching, because each candidate is compared with the regular planes
    // and with those already kept.
    std::vector<PanoSectionPlane> candidates = request.pinnedPlanes;
    if (candidates.size() > CrossSectionLimits::maxPinnedPlanes)
        candidates.resize(CrossSectionLimits::maxPinnedPlanes);
    for (const PanoSectionPlane& plane : PanoCrossSectionLayout::unmatchedPlanes(candidates, regular, tolerance)) {
        PanoCrossSection section;
        section.isPinned = true;
        const auto projection = request.curve.project(32, {plane.center.x, plane.center.y});
        // A plane that cannot be projected onto the curve gets position 0 and so sorts to the
        // front.
        section.arcPositionMM = projection ? projection->arcLength : 0.0;
        section.centerMM = plane.center;
        // Sliding along v changes the height but stays in the plane. With v.z = -1, a centre at 40
        // and a target of 50, the factor is -10 and z rises by 10. A nearly horizontal v would
        // divide by almost zero, so such a plane keeps its own centre.
        if (std::abs(plane.v.z) > 1e-6)
            section.centerMM = plane.center + plane.v * ((centerZ - plane.center.z) / plane.v.z);
        section.uMM = plane.u;
        section.vMM = plane.v;
        section.nMM = plane.n;
        sections.push_back(std::move(section));
    }
    // Pinned sections were appended last and need merging in. Stability keeps a regular section
    // ahead of a pinned one at the same position.
    std::ranges::stable_sort(sections, {}, &PanoCrossSection::arcPositionMM);

    const std::optional<std::int32_t> air = volume.airFillValue();
    std::vector<SectionGrid> grids;
    grids.reserve(sections.size());
    // Runs after the sort so that grids[i] belongs to sections[i], and allocates every image
    // before the parallel loop, which must not see the vectors change.
    for (PanoCrossSection& section : sections) {
        section.id = core::Uuid::random();
        section.slice.width = width;
        section.slice.height = height;
        section.slice.pixelSize = {pixel, pixel};
        section.slice.data.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        grids.push_back(gridOf(section, spacing, width, height, pixel, layers));
    }
    // One loop over the rows of all sections keeps every core busy even with small sections.
    const std::size_t rows = static_cast<std::size_t>(height);
    core::parallelFor(0, sections.size() * rows, [&](std::size_t item) {
        if (cancellation && cancellation->isCancelled())
            return;
        // With 300 rows per section, item 650 is row 50 of section 2. Rows is at least 1, so the
        // division is defined.
        const std::size_t index = item / rows;
        const SectionGrid& grid = grids[index];
        volume.obliqueSlabRow(static_cast<int>(item % rows), width, layers, air, true, grid.origin, grid.rowStep,
                              grid.columnStep, grid.slabStep, sections[index].slice.data);
    }, 4);
    // Cancelled items leave their rows unfilled, so the whole result is dropped rather than
    // returned in part.
    if (cancellation && cancellation->isCancelled())
        return {};
    return sections;
}

std::optional<core::Uuid> carrySectionID(const std::optional<core::Uuid>& id, const std::vector<PanoCrossSection>& current,
                                         const std::vector<PanoCrossSection>& fresh)
{
    if (!id)
        return std::nullopt;
    const auto old = std::ranges::find(current, *id, &PanoCrossSection::id);
    if (old == current.end())
        return std::nullopt;
    const double tolerance = old->tolerance();
    for (const PanoCrossSection& section : fresh) {
        // The absolute value accepts a flipped normal, and for unit normals 0.9998 allows about
        // 1.1 degrees of tilt. Only the offset along the normal counts, so a centre moved within
        // the plane still matches.
        if (std::abs(old->nMM.dot(section.nMM)) >= 0.9998 &&
            std::abs(section.nMM.dot(old->centerMM - section.centerMM)) <= tolerance)
            return section.id;
    }
    const PanoCrossSection* nearest = nullptr;
    for (const PanoCrossSection& section : fresh) {
        // The strict comparison keeps the first of two equals: from 10 mm, sections at 8 and 12
        // give the one at 8.
        if (!nearest || std::abs(section.arcPositionMM - old->arcPositionMM) <
                            std::abs(nearest->arcPositionMM - old->arcPositionMM))
            nearest = &section;
    }
    return nearest ? std::optional<core::Uuid>(nearest->id) : std::nullopt;
}

std::optional<std::vector<PanoMeasuredSection>> bindUnplacedMeasuredSections(
    const std::vector<PanoMeasuredSection>& measured, const std::vector<PanoCrossSection>& fresh)
{
    if (std::ranges::none_of(measured, [](const PanoMeasuredSection& section) { return !section.plane; }))
        return std::nullopt;
    std::vector<PanoMeasuredSection> bound = measured;
    for (PanoMeasuredSection& section : bound) {
        if (section.plane)
            continue;
        // Pinned sections are left out, so an arc key binds only to a plane laid out regularly on
        // the curve.
        const auto match = std::ranges::find_if(fresh, [&](const PanoCrossSection& candidate) {
            return !candidate.isPinned && arcKeyOf(candidate.arcPositionMM) == section.arcKey;
        });
        if (match == fresh.end())
            continue;
        const core::Vec3& c = match->centerMM;
        const double tolerance = match->tolerance();
        // Results are collected apart, so a section that fails the plane check keeps its
        // measurements untouched.
        std::vector<planning::Measurement> converted;
        bool onPlane = true;
        for (const planning::Measurement& measurement : section.measurements) {
            planning::Measurement moved = measurement;
            moved.sliceIndex = section.arcKey;
            moved.displayNumber.reset();
            // Without world points, the 2D points are read as millimetres from the section centre
            // along u and v. With v = (0, 0, -1), the point (2, -3) lies 2 along u and 3 higher in
            // z.
            if (!moved.worldPoints || moved.worldPoints->empty()) {
                std::vector<core::Vec3> world;
                for (const core::Vec2& point : moved.points)
                    world.push_back(c + match->uMM * point.x + match->vMM * point.y);
                moved.worldPoints = std::move(world);
            }
            // Matters for world points that were already stored; those built above lie on the
            // plane by construction.
            for (const core::Vec3& point : *moved.worldPoints)
                onPlane = onPlane && std::abs(match->nMM.dot(point - c)) <= tolerance;
            converted.push_back(std::move(moved));
        }
        if (!onPlane)
            continue;
        // Measurements and plane are replaced together, and the plane makes later calls skip this
        // section.
        section.measurements = std::move(converted);
        section.plane = match->plane();
    }
    return bound;
}

std::vector<planning::Measurement> sectionMeasurements(const std::vector<PanoMeasuredSection>& measured,
                                                       const PanoCrossSection& section)
{
    const double tolerance = section.tolerance();
    const PanoSectionPlane plane = section.plane();
    const planning::PlaneAxes axes{section.centerMM, section.uMM, section.vMM, section.nMM};
    std::vector<planning::Measurement> shown;
    for (const PanoMeasuredSection& stored : measured) {
        if (!stored.plane || !stored.plane->matches(plane, tolerance))
            continue;
        for (const planning::Measurement& measurement : stored.measurements) {
            if (!measurement.worldPoints)
                continue;
            const std::vector<core::Vec3>& world = *measurement.worldPoints;
            // One point off the plane hides the whole measurement. An empty list passes, as all_of
            // is true for it.
            const bool within = std::ranges::all_of(world, [&](const core::Vec3& point) {
                return std::abs(section.nMM.dot(point - section.centerMM)) <= tolerance;
            });
            if (!within)
                continue;
            planning::Measurement projected = measurement;
            // Only the 2D points of the copy change, since this section's centre and axes may
            // differ from those they were drawn on; the world points stay the reference.
            projected.points = planning::Measurement::projectToPlane(world, axes).points;
            shown.push_back(std::move(projected));
        }
    }
    return shown;
}

} // namespace quor::pano
