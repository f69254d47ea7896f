// SPDX-License-Identifier: LicenseRef-Quor
// The per-series annotation file: every record it holds and its JSON form.
#pragma once

#include "core/Vec2.h"
#include "core/Vec3.h"
#include "planning/AnnotationError.h"
#include "planning/DentalImplant.h"
#include "planning/Measurement.h"
#include "planning/NerveCanal.h"
#include "planning/OrthodonticMiniscrew.h"

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quor::volume {
struct Volume;
}
namespace quor::dicom {
class DicomSeries;
}

namespace quor::planning {

/// Seconds since 2001-01-01 00:00:00 UTC, the time base of "savedAt".
double secondsSince2001(std::chrono::system_clock::time_point time);

/// The stored form of one `Measurement`: its tool name, slice index, plane points,
/// world points (absent when it has none) and label offset (absent when (0, 0)). The
/// identifier and the display number are not stored.
struct MeasurementRecord {
    std::string tool;
    long long sliceIndex = 0;
    std::vector<core::Vec2> points;
    std::optional<std::vector<core::Vec3>> worldPoints;
    std::optional<std::vector<double>> labelOffsetMM;

    static MeasurementRecord from(const Measurement& measurement);
    /// A new measurement (fresh id) from the record; nothing for an unknown tool name.
    std::optional<Measurement> measurement() const;
    /// The measurement placed on a pane plane: at its world points when it has any,
    /// else its plane points lifted by the slice index; then re-projected onto `plane`.
    std::optional<Measurement> restoredMeasurement(const PlaneAxes& plane) const;

    bool operator==(const MeasurementRecord&) const = default;
};

/// The grid of a CT volume, stored with markup so that a later volume of another grid
/// is noticed.
struct VolumeGeometryFingerprint {
    long long cols = 0;
    long long rows = 0;
    long long slices = 0;
    std::vector<double> spacingMM; ///< x, y, z

    /// Equal counts and every spacing within max(0.0001, 0.1 % of the stored one) mm.
    static bool matches(const VolumeGeometryFingerprint& stored, const VolumeGeometryFingerprint& current);
    /// "512×512×400".
    std::string sizeText() const;
    /// The grid of a volume: its counts and voxel spacing x, y, z.
    static VolumeGeometryFingerprint of(const volume::Volume& volume);

    bool operator==(const VolumeGeometryFingerprint&) const = default;
};

/// The warning shown when markup was saved against another grid; nothing when there is
/// no markup, no stored fingerprint or the grids match.
std::optional<std::string> volumeMismatchMessage(const std::optional<VolumeGeometryFingerprint>& stored,
                                                 const VolumeGeometryFingerprint& current, bool hasMarkup);

/// The volume a miniscrew plan was made on: grid, the columns of its voxel-to-patient
/// matrix and the patient positions of the series' first and last image.
struct MiniscrewVolumeGeometry {
    VolumeGeometryFingerprint grid;
    std::vector<core::Vec3> orientation;
    std::optional<core::Vec3> firstPosition;
    std::optional<core::Vec3> lastPosition;

    /// The geometry of the shown volume: its grid, the columns of `voxelToLPS`, the
    /// position of the series' first frame (first file: first frame position, else its
    /// image position when the file has one) and of its last frame likewise.
    static MiniscrewVolumeGeometry current(const volume::Volume& volume, const dicom::DicomSeries& series);
    /// Grids match tolerantly; orientation and positions must be exactly equal (absent on both sides counts).
    static bool matches(const MiniscrewVolumeGeometry& stored, const MiniscrewVolumeGeometry& current);

    bool operator==(const MiniscrewVolumeGeometry&) const = default;
};

/// The miniscrews of a series with the geometry they were planned on.
struct StoredMiniscrewPlan {
    MiniscrewVolumeGeometry geometry;
    std::vector<OrthodonticMiniscrew> screws;

    bool operator==(const StoredMiniscrewPlan&) const = default;
};

/// The whole annotation file of one series. `savedAt` is seconds since 2001-01-01 UTC
/// and is stamped by the save, never by the writers. `legacyBoneGrafts` is carried
/// through unchanged. Plain value, main thread.
struct StoredSeriesMeasurements {
    /// The measurements of one panorama cross-section; `plane` holds centre, u, v and
    /// normal (twelve numbers) when the section had a plane. Unlike the plane lists, its
    /// records keep tool names this version does not know.
    struct CrossSectionEntry {
        long long arcKey = 0;
        std::vector<MeasurementRecord> measurements;
        std::optional<std::vector<double>> plane;

        bool operator==(const CrossSectionEntry&) const = default;
    };

    std::string seriesUID;
    double savedAt = 0;
    std::vector<MeasurementRecord> dentalAxial;
    std::vector<MeasurementRecord> dentalSagittal;
    std::vector<MeasurementRecord> dentalCoronal;
    std::vector<CrossSectionEntry> crossSections;
    std::vector<NerveCanal> nerveCanals;
    std::vector<DentalImplant> implants;
    std::optional<StoredMiniscrewPlan> miniscrewPlan;
    std::optional<nlohmann::json> legacyBoneGrafts;
    std::optional<VolumeGeometryFingerprint> volumeGeometry;
    std::optional<std::vector<std::vector<double>>> panoramaCurve;

    /// An empty record of `seriesUID` stamped `savedAt`.
    static StoredSeriesMeasurements empty(std::string seriesUID, double savedAt);
    /// The most points of a stored panorama curve a view uses.
    static constexpr std::size_t maxPanoramaCurvePoints = 64;
    /// How far outside the volume's axial extent a stored curve point may lie.
    static constexpr double panoramaCurveMarginMM = 20.0;

    /// The stored curve when every entry is a finite [x, y] pair and there are at least two.
    std::optional<std::vector<core::Vec2>> panoramaCurvePoints() const;
    /// The stored curve a view of a volume `axialExtentMM` (width, height) wide may
    /// use: `panoramaCurvePoints` with at most `maxPanoramaCurvePoints` points, each
    /// within `panoramaCurveMarginMM` of the extent. Every view applies this one rule.
    std::optional<std::vector<core::Vec2>> acceptedPanoramaCurve(const core::Vec2& axialExtentMM) const;
    bool hasCrossSectionMeasurements() const;
    /// True when the file holds an implant, a canal or a measurement of the three planes.
    bool hasDentalMarkup() const;

    bool operator==(const StoredSeriesMeasurements&) const = default;
};

/// A decoded file and how many stored miniscrews, implants and canals were left out
/// because they cannot be drawn or edited (a miniscrew without direction, a size
/// outside the editor's ranges, a canal of more than `NerveCanal::maxPoints` points).
struct DecodedSeriesMeasurements {
    StoredSeriesMeasurements record;
    int droppedMiniscrews = 0;
    int droppedImplants = 0;
    int droppedCanals = 0;
};

/// Pretty-printed JSON (without indentation when `compact`) with sorted keys, optional
/// fields left out, no version field. Fails when any number is NaN or infinite or a
/// text is not UTF-8.
std::expected<std::string, AnnotationError> encodeSeriesMeasurements(const StoredSeriesMeasurements& record,
                                                                     bool compact = false);
/// Reads a file. A missing "seriesUID", a required key missing or mistyped, a non-finite
/// number or nesting deeper than 512 levels fails; a missing "savedAt" becomes `now`
/// (seconds since 2001); records with an unknown tool name are dropped.
std::expected<DecodedSeriesMeasurements, AnnotationError> decodeSeriesMeasurements(std::string_view bytes,
                                                                                   double now);

} // namespace quor::planning
