// SPDX-License-Identifier: LicenseRef-Quor
// Where the cross-sections of the panoramic view stand along the arch, and what they show.
#pragma once

#include "pano/PanoSectionPlane.h"
#include "planning/DentalImplant.h"
#include "planning/NerveCanal.h"
#include "volume/PanoCrossSectionLayout.h"
#include "volume/PanoramicCurve.h"

#include <utility>
#include <vector>

namespace quor::pano {

/// Pure layout helpers of the cross-sections; they may run on any thread.
namespace PanoCrossSectionLayout {

using volume::PanoCrossSectionLayout::crossFrame;
using ToothSpan = volume::PanoCrossSectionLayout::ToothSpan;

/// A regular section: its arc position in mm and its plane.
struct PlacedPlane {
    double arcPositionMM = 0.0;
    PanoSectionPlane plane;
};

/// Planes every `spacingMM` along the curve (sampled with 32 steps per span), starting one
/// spacing in and stopping before the end; centres at height `centerZ`, `u` the left-hand
/// normal of the arch, `v` pointing to lower z, `n` along the arch. Empty for fewer than two
/// samples, a spacing not above 0, at least the curve length, or more than `maxPlanes` planes.
std::vector<PlacedPlane> sectionPlanes(const volume::PanoramicCurve& curve, double spacingMM, double centerZ,
                                       std::size_t maxPlanes = 20000);

/// The candidates that lie on none of the references nor on an earlier surviving candidate
/// (the reference or earlier candidate being the receiver of the same-plane test).
std::vector<PanoSectionPlane> unmatchedPlanes(const std::vector<PanoSectionPlane>& candidates,
                                              const std::vector<PanoSectionPlane>& references, double toleranceMM);

/// Whether the inside of the arch (the centroid of the curve sampled with 8 steps per
/// span) lies on the +u side of a section; true for a curve without samples.
bool lingualOnRight(const volume::PanoramicCurve& curve, const core::Vec3& center, const core::Vec3& u);

/// Whether an implant's cylinder reaches a section of half width `halfWidthMM`.
bool implantCrossesSection(const planning::DentalImplant& implant, const PanoSectionPlane& plane, double halfWidthMM);

/// The implants that cross the section, in their order.
std::vector<planning::DentalImplant> implantsInSection(const std::vector<planning::DentalImplant>& implants,
                                                       const PanoSectionPlane& plane, double halfWidthMM);

/// The finalised canals with more than one point, in their order.
std::vector<planning::NerveCanal> drawableCanals(const std::vector<planning::NerveCanal>& canals);

} // namespace PanoCrossSectionLayout

/// Turns scroll-wheel deltas into whole section steps: precise deltas accumulate and
/// every 24 points give one step (a positive delta moves backwards); a line delta of a
/// whole line or more moves exactly one step. A high-resolution wheel reports a notch as
/// several fractions of a line: those add up, and a whole line of them is one step. The
/// remainders carry over between gestures.
struct SectionScrollStepper {
    double accumulated = 0.0;
    double accumulatedLines = 0.0;

    /// The number of sections to move (negative: backwards). A non-finite or enormous sum
    /// resets the accumulator and moves nothing.
    int step(double delta, bool precise);
};

} // namespace quor::pano
