// SPDX-License-Identifier: LicenseRef-Quor
// The stored markup of a scan's orthodontic model analysis ("orthodontic-analysis.json").
#pragma once

#include "core/IsoDate.h"
#include "core/Uuid.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quor::scans {

enum class OrthodonticJaw { upper, lower };
enum class OrthodonticToothState { measuring, missing, excluded };
enum class OrthodonticArchLandmarkKind { rightCanine, leftCanine, rightFirstMolar, leftFirstMolar, incisorMidpoint };

/// A picked point in the coordinates of the scan model it lies on (before its placement).
struct OrthodonticLandmark {
    core::Uuid modelID;
    float x = 0, y = 0, z = 0;
    bool operator==(const OrthodonticLandmark&) const = default;
};

struct OrthodonticToothMeasurement {
    std::int64_t fdi = 0;
    OrthodonticToothState state = OrthodonticToothState::measuring;
    std::optional<OrthodonticLandmark> mesial;
    std::optional<OrthodonticLandmark> distal;
    bool operator==(const OrthodonticToothMeasurement&) const = default;
    bool isComplete() const { return state == OrthodonticToothState::measuring && mesial && distal; }
};

struct OrthodonticArchMeasurement {
    OrthodonticJaw jaw = OrthodonticJaw::upper;
    std::vector<OrthodonticLandmark> spacePath;
    bool isSpacePathComplete = false;
    std::optional<OrthodonticLandmark> rightCanine, leftCanine, rightFirstMolar, leftFirstMolar, incisorMidpoint;
    bool operator==(const OrthodonticArchMeasurement&) const = default;
    int placedLandmarkCount() const;
    /// The landmark field of `kind`.
    std::optional<OrthodonticLandmark>& landmark(OrthodonticArchLandmarkKind kind);
    const std::optional<OrthodonticLandmark>& landmark(OrthodonticArchLandmarkKind kind) const;
    /// Stores `point` in the field of `kind`, replacing an earlier one.
    void setLandmark(const OrthodonticLandmark& point, OrthodonticArchLandmarkKind kind) { landmark(kind) = point; }
};

/// The five landmark kinds in their order of iteration.
inline constexpr OrthodonticArchLandmarkKind orthodonticArchLandmarkKinds[] = {
    OrthodonticArchLandmarkKind::rightCanine, OrthodonticArchLandmarkKind::leftCanine,
    OrthodonticArchLandmarkKind::rightFirstMolar, OrthodonticArchLandmarkKind::leftFirstMolar,
    OrthodonticArchLandmarkKind::incisorMidpoint};

/// The markup of one scan: stored whole, measurements are computed from it when shown.
struct OrthodonticModelAnalysis {
    std::int64_t protocolVersion = 2;
    std::string unit = "mm";
    core::SystemTime createdAt;
    core::SystemTime updatedAt;
    std::optional<core::SystemTime> reviewedAt;
    std::vector<OrthodonticToothMeasurement> teeth;
    std::optional<OrthodonticArchMeasurement> upperArch, lowerArch;
    bool operator==(const OrthodonticModelAnalysis&) const = default;

    /// A new record: version 2, "mm", both dates `now` (whole seconds), no markup.
    static OrthodonticModelAnalysis fresh(core::SystemTime now);
    /// The first stored entry of `fdi`, or an unmarked one (state measuring, no points) that is not stored.
    OrthodonticToothMeasurement measurement(std::int64_t fdi) const;
    bool hasMesialPoint(std::int64_t fdi) const { return measurement(fdi).mesial.has_value(); }
    /// The stored arch of `jaw`, or an empty one of that jaw (not stored).
    OrthodonticArchMeasurement arch(OrthodonticJaw jaw) const;

    /// The file's object: keys sorted, dates as whole UTC seconds with "Z", ids in upper case.
    /// Fails with a detail (for the log) when a coordinate is not finite.
    std::expected<nlohmann::json, std::string> toJson() const;
    /// Strict reading of the file's object: a missing required key, a wrong type, an unknown
    /// state or jaw, a date that is not whole UTC seconds with "Z", a coordinate outside the
    /// float range or a malformed id fails the whole document. Unknown keys are ignored.
    static std::expected<OrthodonticModelAnalysis, std::string> fromJson(const nlohmann::json& value);
};

} // namespace quor::scans
