// SPDX-License-Identifier: LicenseRef-Quor
#include "ortho/OrthodonticMarkupEditing.h"

#include "scans/ScanRecord.h"

#include <algorithm>
#include <cmath>

namespace quor::ortho {

using scans::OrthodonticArchMeasurement;
using scans::OrthodonticToothMeasurement;
using scans::OrthodonticToothState;

namespace {

// Applies single edits to a scan's orthodontic record and words the prompts for its landmarks. A
// tooth or arch edit mostly works on a copy taken from the record, changes it, stores it back and
// then stamps the record, which withdraws an earlier review. Edits that refuse their input return
// before storing, so neither the data nor the review changes. A line of space counts as complete
// only after an explicit finish, and each later change of its points reopens it.
void stamp(OrthodonticModelAnalysis& a, core::SystemTime now)
{
    a.reviewedAt.reset();
    a.protocolVersion = 2;
    a.updatedAt = scans::wholeSeconds(now);
}

// Returns the record's own optional by reference, so the caller can assign to it even while it is
// empty.
std::optional<OrthodonticArchMeasurement>& storedArch(OrthodonticModelAnalysis& a, OrthodonticJaw jaw)
{
    return jaw == OrthodonticJaw::upper ? a.upperArch : a.lowerArch;
}

/// Stores an edited working arch under the field of its own jaw.
void storeArch(OrthodonticModelAnalysis& a, OrthodonticArchMeasurement arch)
{
    // The move is only a cast until the assignment runs, so the jaw is still intact when it picks
    // the field.
    storedArch(a, arch.jaw) = std::move(arch);
}

/// Writes `m` over the first entry of its tooth, or appends it; then sorts by number (stable).
void storeTooth(OrthodonticModelAnalysis& a, const OrthodonticToothMeasurement& m)
{
    // With teeth 11 and 13 stored, tooth 12 is appended and then sorted between them. Should a
    // number occur twice, only the first entry is overwritten, and the stable sort keeps it ahead
    // of the other.
    const auto it = std::ranges::find(a.teeth, m.fdi, &OrthodonticToothMeasurement::fdi);
    if (it != a.teeth.end())
        *it = m;
    else
        a.teeth.push_back(m);
    std::ranges::stable_sort(a.teeth, {}, &OrthodonticToothMeasurement::fdi);
}

} // namespace

// Rejects NaN and both infinities in any coordinate.
bool isStorable(const OrthodonticLandmark& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

namespace OrthodonticMarkupEditing {

void setToothPoint(OrthodonticModelAnalysis& a, const OrthodonticLandmark& point, bool distal, std::int64_t fdi,
                   core::SystemTime now)
{
    if (!isStorable(point))
        return;
    OrthodonticToothMeasurement m = a.measurement(fdi);
    // Also brings back a tooth that was marked missing. The point on the other side stays as it
    // was.
    m.state = OrthodonticToothState::measuring;
    (distal ? m.distal : m.mesial) = point;
    storeTooth(a, m);
    stamp(a, now);
}

void markToothMissing(OrthodonticModelAnalysis& a, std::int64_t fdi, core::SystemTime now)
{
    // Overwrites the whole entry, so points measured earlier are lost.
    storeTooth(a, {fdi, OrthodonticToothState::missing, std::nullopt, std::nullopt});
    stamp(a, now);
}

void clearTooth(OrthodonticModelAnalysis& a, std::int64_t fdi, core::SystemTime now)
{
    // Erases all matches and not just the first, or a second entry of the same number would show
    // up in its place.
    std::erase_if(a.teeth, [fdi](const OrthodonticToothMeasurement& m) { return m.fdi == fdi; });
    stamp(a, now);
}

void addSpacePoint(OrthodonticModelAnalysis& a, const OrthodonticLandmark& point, OrthodonticJaw jaw,
                   core::SystemTime now)
{
    if (!isStorable(point))
        return;
    OrthodonticArchMeasurement arch = a.arch(jaw);
    arch.spacePath.push_back(point);
    arch.isSpacePathComplete = false;
    storeArch(a, std::move(arch));
    stamp(a, now);
}

void undoSpacePoint(OrthodonticModelAnalysis& a, OrthodonticJaw jaw, core::SystemTime now)
{
    OrthodonticArchMeasurement arch = a.arch(jaw);
    // Returns before the copy is stored; storing it would create an empty arch and withdraw the
    // review for nothing.
    if (arch.spacePath.empty())
        return;
    arch.spacePath.pop_back();
    // Removing a point from a finished line opens it again, even if three or more remain, so it
    // has to be finished anew.
    arch.isSpacePathComplete = false;
    storeArch(a, std::move(arch));
    stamp(a, now);
}

void finishSpacePath(OrthodonticModelAnalysis& a, OrthodonticJaw jaw, core::SystemTime now)
{
    OrthodonticArchMeasurement arch = a.arch(jaw);
    // With two points the line stays open and the review stands.
    if (arch.spacePath.size() < 3)
        return;
    arch.isSpacePathComplete = true;
    storeArch(a, std::move(arch));
    stamp(a, now);
}

void clearSpacePath(OrthodonticModelAnalysis& a, OrthodonticJaw jaw, core::SystemTime now)
{
    OrthodonticArchMeasurement arch = a.arch(jaw);
    arch.spacePath.clear();
    // Cleared along with the points, so that an empty line is never left marked as complete.
    arch.isSpacePathComplete = false;
    storeArch(a, std::move(arch));
    stamp(a, now);
}

void setArchLandmark(OrthodonticModelAnalysis& a, const OrthodonticLandmark& point, OrthodonticArchLandmarkKind kind,
                     OrthodonticJaw jaw, core::SystemTime now)
{
    if (!isStorable(point))
        return;
    OrthodonticArchMeasurement arch = a.arch(jaw);
    arch.setLandmark(point, kind);
    storeArch(a, std::move(arch));
    stamp(a, now);
}

void clearArchLandmarks(OrthodonticModelAnalysis& a, OrthodonticJaw jaw, core::SystemTime now)
{
    OrthodonticArchMeasurement arch = a.arch(jaw);
    // Goes through the shared list of kinds and resets each slot in the copy; the points of the
    // line are not touched.
    for (const auto kind : scans::orthodonticArchLandmarkKinds)
        arch.landmark(kind).reset();
    storeArch(a, std::move(arch));
    stamp(a, now);
}

void toggleReviewed(OrthodonticModelAnalysis& a, core::SystemTime now)
{
    // Read before the stamp, which erases the review time; read afterwards, the record would look
    // unreviewed and could never be switched back.
    const bool wasReviewed = a.reviewedAt.has_value();
    stamp(a, now);
    // Uses the same moment as the stamp, so the review and update times are equal right after a
    // review.
    if (!wasReviewed)
        a.reviewedAt = scans::wholeSeconds(now);
}

void clearAll(OrthodonticModelAnalysis& a, core::SystemTime now)
{
    a.teeth.clear();
    // The arches are removed outright, not left behind as empty ones.
    a.upperArch.reset();
    a.lowerArch.reset();
    stamp(a, now);
}

} // namespace OrthodonticMarkupEditing

// Builds a phrase from the landmark and the jaw, naming teeth by FDI number: the right canine is
// 13 above and 43 below. The switch has no default, and a value outside the enum gives an empty
// string.
std::string landmarkPrompt(OrthodonticArchLandmarkKind kind, OrthodonticJaw jaw)
{
    const bool upper = jaw == OrthodonticJaw::upper;
    switch (kind) {
    case OrthodonticArchLandmarkKind::rightCanine: return upper ? "бугор зуба 13" : "бугор зуба 43";
    case OrthodonticArchLandmarkKind::leftCanine: return upper ? "бугор зуба 23" : "бугор зуба 33";
    case OrthodonticArchLandmarkKind::rightFirstMolar:
        return upper ? "центральную ямку зуба 16" : "центральную ямку зуба 46";
    case OrthodonticArchLandmarkKind::leftFirstMolar:
        return upper ? "центральную ямку зуба 26" : "центральную ямку зуба 36";
    case OrthodonticArchLandmarkKind::incisorMidpoint:
        return upper ? "середину между зубами 11 и 21" : "середину между зубами 41 и 31";
    }
    return {};
}

} // namespace quor::ortho
