// SPDX-License-Identifier: LicenseRef-Quor
// The cross-sections across the dental arch: their generation and how the view's
// selection and measured sections follow a rebuilt list.
#pragma once

#include "core/Uuid.h"
#include "pano/PanoMarkup.h"
#include "pano/PanoSectionPlane.h"
#include "volume/PanoramicCurve.h"
#include "volume/Slice2D.h"
#include "volume/Volume.h"
#include "volume/VolumeWorkCancellation.h"

#include <optional>
#include <vector>

namespace quor::pano {

/// One cross-section: a fresh id per generation, its position along the arch, its image
/// in stored values and its plane. A pinned section stands where measurements were made
/// on an earlier curve.
struct PanoCrossSection {
    core::Uuid id;
    double arcPositionMM = 0.0;
    volume::Slice2D slice;
    core::Vec3 centerMM;
    core::Vec3 uMM{1, 0, 0};
    core::Vec3 vMM{0, 0, -1};
    core::Vec3 nMM{0, 1, 0};
    bool isPinned = false;

    PanoSectionPlane plane() const { return {centerMM, uMM, vMM, nMM}; }
    /// The same-plane tolerance of this section's pixel size.
    double tolerance() const { return sectionPlaneTolerance(slice.pixelSize[0]); }
    double widthMM() const { return slice.width * slice.pixelSize[0]; }
    double heightMM() const { return slice.height * slice.pixelSize[1]; }
};

/// What one generation of cross-sections is made from.
struct CrossSectionRequest {
    volume::PanoramicCurve curve;
    std::vector<PanoSectionPlane> pinnedPlanes;
    double spacingMM = 4.0;
    double thicknessMM = 1.0;
    double widthMM = 30.0;
    double heightMM = 75.0;
    double zOffsetMM = 0.0;
};

/// Limits that keep a hostile or mistaken request from allocating without bound.
struct CrossSectionLimits {
    static constexpr std::size_t maxSections = 2000;
    static constexpr std::size_t maxPinnedPlanes = 500;
    static constexpr int maxSide = 2048;
};

/// The sections of a request, ordered by arc position: the regular planes along the curve
/// and the measured planes no regular plane reproduces (pinned, slid to the centre height
/// when tilted). Pixel size max(smallest voxel spacing, 0.1 mm); a thickness of at least two
/// pixels is the rounded mean of that many samples along the normal; samples outside the
/// volume are skipped when the volume has an air value. Empty when `cancellation` is raised.
std::vector<PanoCrossSection> makeCrossSections(const volume::Volume& volume, const CrossSectionRequest& request,
                                                const volume::VolumeWorkCancellation* cancellation = nullptr);

/// The id in `fresh` that stands for `id` of `current`: the first section on the same plane,
/// else the nearest along the arch (earlier on ties); nothing for an unknown id or empty list.
std::optional<core::Uuid> carrySectionID(const std::optional<core::Uuid>& id, const std::vector<PanoCrossSection>& current,
                                         const std::vector<PanoCrossSection>& fresh);

/// Measured sections without a plane take the plane of the first regular section with their
/// arc key when all their points lie on it; nothing when no section changed.
std::optional<std::vector<PanoMeasuredSection>> bindUnplacedMeasuredSections(
    const std::vector<PanoMeasuredSection>& measured, const std::vector<PanoCrossSection>& fresh);

/// The finished measurements of `markup` shown on `section`: those of measured sections on
/// its plane whose world points all lie within its tolerance, re-projected onto it.
std::vector<planning::Measurement> sectionMeasurements(const std::vector<PanoMeasuredSection>& measured,
                                                       const PanoCrossSection& section);

} // namespace quor::pano
