// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephAvailability.h"

#include "volume/Volume.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace quor::ceph {
namespace {

using L = CephLandmark;

// Decides what can be measured or shown for a given image and checks the placed points for
// plausibility. The size limits below feed the availability notes, which are keyed by landmark and
// can then be folded into one line per distinct text. The geometric functions work on the points
// alone and answer with an empty result when a point is missing or the geometry is degenerate.
constexpr L kPaired[] = {L::Or, L::Po, L::Ar, L::Rt, L::Go, L::Mt, L::Co};
constexpr L kWideField[] = {L::S, L::N, L::Or, L::Po};
constexpr double kSlabLimitMM = 100.0;
constexpr double kFieldWidthMM = 100.0;
constexpr double kFieldDepthMM = 100.0;
constexpr double kFieldHeightMM = 110.0;

std::string wholeRounded(double mm) { return std::to_string(static_cast<long long>(std::round(mm))); }
// Truncation keeps a slab of 99.6 mm at "99" in a note that asks for 100 mm; rounding would print
// 100.
std::string wholeTruncated(double mm) { return std::to_string(static_cast<long long>(std::trunc(mm))); }

} // namespace

bool cephHasMillimetreScale(const std::optional<CephSourceRecord>& source, const volume::Volume* volume)
{
    if (!source)
        return false;
    // An imported image is judged by its own pixel size and the volume is ignored; for other kinds
    // it is the reverse, and a null volume means no scale.
    if (source->kind == CephSourceKind::imported)
        return source->pixelSizeMM().has_value();
    return volume && volume->hasReliablePixelSpacing && volume->hasReliableSliceGeometry;
}

CephNotes cephLandmarkAvailabilityNotes(double widthMM, double depthMM, double heightMM, double slabMM)
{
    CephNotes notes;
    // A slab counts only when it is narrower than the volume. With a width of 150, a slab of 80
    // gives the slab note and one of 120 gives none; with a width of 60, a slab of 80 falls
    // through to the field-width test.
    if (slabMM > 0.0 && slabMM < widthMM) {
        if (slabMM < kSlabLimitMM)
            for (const L landmark : kPaired)
                notes[landmark] = "нет в центральном слое " + wholeTruncated(slabMM) +
                                  " мм — парные структуры видны в слое от 100 мм";
    } else if (widthMM < kFieldWidthMM) {
        for (const L landmark : kPaired)
            notes[landmark] = "нет в поле зрения КЛКТ шириной " + wholeRounded(widthMM) + " мм";
    }
    if (heightMM < kFieldHeightMM || depthMM < kFieldDepthMM) {
        const std::string note = "нет в поле зрения КЛКТ " + wholeRounded(depthMM) + "×" + wholeRounded(heightMM) +
                                 " мм — для ТРГ нужно от 100×110 мм";
        for (const L landmark : kWideField)
            notes[landmark] = note;
    }
    return notes;
}

std::vector<std::string> groupCephNotesByText(const CephNotes& notes)
{
    // The notes map iterates in catalogue order, so each text meets its first
    // landmark first and the lines come out ordered by it.
    std::vector<std::pair<std::string, std::string>> lines;
    std::map<std::string, std::size_t> lineOfText;
    for (const auto& [landmark, text] : notes) {
        // `lines.size()` is the index the new line will get; for a text already seen `try_emplace`
        // keeps the earlier index, so the code is appended to that line.
        const auto [found, added] = lineOfText.try_emplace(text, lines.size());
        if (added)
            lines.emplace_back(std::string(cephDisplayCode(landmark)), text);
        else
            lines[found->second].first += ", " + std::string(cephDisplayCode(landmark));
    }
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const auto& [codes, text] : lines)
        out.push_back(codes + " — " + text);
    return out;
}

std::optional<Vec2> cephConstructedGonion(const CephPoints& points)
{
    const auto ar = points.find(L::Ar), rt = points.find(L::Rt), me = points.find(L::Me), mt = points.find(L::Mt);
    if (ar == points.end() || rt == points.end() || me == points.end() || mt == points.end())
        return std::nullopt;
    const Vec2 a = ar->second, b = rt->second, c = me->second, d = mt->second;
    const double u = (b - a).length();
    const double v = (d - c).length();
    // Written as a negated comparison so that NaN lengths are rejected along with coinciding
    // points.
    if (!(u * v > 1e-12))
        return std::nullopt;
    const double w = (b - a).cross(d - c);
    // `w` is u·v times the sine of the angle between the lines, so this bounds the sine itself,
    // whatever the segment lengths.
    if (!(std::fabs(w) > u * v * 1e-6))
        return std::nullopt;
    // Solves for the position along Ar–Rt. With Ar (0,0), Rt (0,10), Me (10,20) and Mt (0,20) the
    // factor is 200 / 100 = 2, giving (0,20), beyond Rt.
    return a + (b - a) * ((c - a).cross(d - c) / w);
}

std::vector<std::string> cephMarkupWarnings(const CephPoints& points, const CephImageScale& scale)
{
    const auto gn = points.find(L::Gn);
    const auto me = points.find(L::Me);
    if (gn == points.end() || me == points.end())
        return {};
    const Vec2 gnMM = scale.toMM(gn->second);
    const Vec2 meMM = scale.toMM(me->second);
    // Image y grows downwards, so this is "down the image"; it stays in force when Po or Or is
    // missing or they coincide.
    Vec2 n{0.0, 1.0};
    const auto po = points.find(L::Po);
    const auto orbitale = points.find(L::Or);
    if (po != points.end() && orbitale != points.end()) {
        const Vec2 poMM = scale.toMM(po->second);
        const Vec2 d = scale.toMM(orbitale->second) - poMM;
        const double length = d.length();
        if (length > 1e-6) {
            n = Vec2{-d.y, d.x} / length;
            // A perpendicular has two directions; the one pointing from the Po–Or line towards Me
            // is taken, so "below" keeps its meaning on a tilted or mirrored image.
            if ((meMM - poMM).dot(n) < 0.0)
                n = -n;
        }
    }
    const double below = (gnMM - meMM).dot(n);
    if (!(below > 0.5))
        return {};
    char text[512];
    std::snprintf(text, sizeof text,
                  "Gn ниже Me на %.1f мм — Me должна быть самой нижней точкой симфиза на наружном контуре. "
                  "Проверьте Me.",
                  below);
    return {text};
}

} // namespace quor::ceph
