// SPDX-License-Identifier: LicenseRef-Quor
// The edits of a scan's orthodontic markup: each changes the teeth or one jaw's arch and stamps the record.
#pragma once

#include "core/IsoDate.h"
#include "scans/OrthodonticModelAnalysis.h"

#include <cstdint>
#include <string>

namespace quor::ortho {

using scans::OrthodonticArchLandmarkKind;
using scans::OrthodonticJaw;
using scans::OrthodonticLandmark;
using scans::OrthodonticModelAnalysis;

/// The edits change the record in place and never fail. Each edit that changes the record
/// ends with the stamp: `reviewedAt` removed, `protocolVersion` 2, `updatedAt` = `now`
/// (whole seconds, as the file keeps it). A landmark with a coordinate that is not finite
/// could never be saved, so the edits that take one leave the record untouched for it.
namespace OrthodonticMarkupEditing {

/// Stores the point as the tooth's distal (or mesial) point, makes the tooth measured, keeps `teeth` sorted.
void setToothPoint(OrthodonticModelAnalysis& a, const OrthodonticLandmark& point, bool distal, std::int64_t fdi,
                   core::SystemTime now);
/// The tooth becomes missing, without points.
void markToothMissing(OrthodonticModelAnalysis& a, std::int64_t fdi, core::SystemTime now);
/// Removes every entry of the tooth; stamps also when there was none.
void clearTooth(OrthodonticModelAnalysis& a, std::int64_t fdi, core::SystemTime now);
/// Appends a point to the jaw's line and reopens it.
void addSpacePoint(OrthodonticModelAnalysis& a, const OrthodonticLandmark& point, OrthodonticJaw jaw,
                   core::SystemTime now);
/// Removes the line's last point; on an empty line changes nothing (no arch is created, no stamp).
void undoSpacePoint(OrthodonticModelAnalysis& a, OrthodonticJaw jaw, core::SystemTime now);
/// Completes a line of three or more points; a shorter one changes nothing.
void finishSpacePath(OrthodonticModelAnalysis& a, OrthodonticJaw jaw, core::SystemTime now);
/// Empties the jaw's line (landmarks kept); creates the jaw's arch when there was none.
void clearSpacePath(OrthodonticModelAnalysis& a, OrthodonticJaw jaw, core::SystemTime now);
/// Stores the landmark of `kind` on `jaw`, replacing an earlier one.
void setArchLandmark(OrthodonticModelAnalysis& a, const OrthodonticLandmark& point, OrthodonticArchLandmarkKind kind,
                     OrthodonticJaw jaw, core::SystemTime now);
/// Removes the jaw's five landmarks (the line kept); creates the jaw's arch when there was none.
void clearArchLandmarks(OrthodonticModelAnalysis& a, OrthodonticJaw jaw, core::SystemTime now);
/// Sets the review time when unset, else removes it; then version 2 and `updatedAt` = `now`.
void toggleReviewed(OrthodonticModelAnalysis& a, core::SystemTime now);
/// Drops all teeth and both arches and the review time; `createdAt` and `unit` stay.
void clearAll(OrthodonticModelAnalysis& a, core::SystemTime now);

} // namespace OrthodonticMarkupEditing

/// The words that name the point to pick for a landmark ("бугор зуба 33").
std::string landmarkPrompt(OrthodonticArchLandmarkKind kind, OrthodonticJaw jaw);

/// True when all three coordinates are finite, so the point can be stored.
bool isStorable(const OrthodonticLandmark& point);

} // namespace quor::ortho
