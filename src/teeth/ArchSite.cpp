// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/ArchSite.h"

#include <algorithm>
#include <cmath>

namespace quor::teeth {

namespace {

// Describes where a point lies along one jaw's arch. ArchSite::locate drops teeth without an arch
// index, lets the nearest remaining tooth choose the jaw, then projects the point and the arch
// centres across the up direction and scores each segment between consecutive teeth. The best
// segment is remembered as a Candidate with its index, and from that pair the tooth numbers are
// read and the variant built, which ArchSite::text turns into words.
enum class Candidate { between, firstEnd, lastEnd };

core::Vec3 acrossUp(const core::Vec3& q, const core::Vec3& up)
{
    return q - up * q.dot(up);
}

/// The number of the tooth at arch index `k` of one jaw.
int toothAt(int k, bool upper)
{
    // Index 7 is the last tooth before the midline and 8 the first after it: for the upper jaw 7
    // gives 11 and 8 gives 21, for the lower 41 and 31.
    if (k > 7)
        return (upper ? 2 : 3) * 10 + (k - 7);
    return (upper ? 1 : 4) * 10 + (8 - k);
}

} // namespace

std::optional<ArchSite> ArchSite::locate(const std::vector<ArchTooth>& teeth, const core::Vec3& point,
                                         const core::Vec3& up)
{
    std::vector<ArchTooth> valid;
    for (const ArchTooth& tooth : teeth)
        if (ReportTeeth::archIndex(tooth.fdi))
            valid.push_back(tooth);
    if (valid.empty())
        return std::nullopt;
    const ArchTooth* nearest = &valid.front();
    for (const ArchTooth& tooth : valid)
        if (core::distance(tooth.center, point) < core::distance(nearest->center, point))
            nearest = &tooth;
    const bool upper = nearest->fdi >= 10 && nearest->fdi <= 29;
    const std::vector<ArchTooth> arch = ReportTeeth::arch(upper, valid);
    if (arch.size() < 2)
        return std::nullopt;

    const core::Vec3 p = acrossUp(point, up);
    // The size check above keeps this subtraction from wrapping round; with two teeth the only
    // segment is both first and last.
    const std::size_t last = arch.size() - 2;
    std::optional<std::pair<Candidate, std::size_t>> best;
    double bestDistance = 0.0;
    for (std::size_t i = 0; i + 1 < arch.size(); ++i) {
        const core::Vec3 a = acrossUp(arch[i].center, up);
        const core::Vec3 s = acrossUp(arch[i + 1].center, up) - a;
        const double length = s.length();
        // Centres that coincide once projected give no direction, and the division by the squared
        // length below would fail.
        if (length <= 1e-6)
            continue;
        // The position along the segment is 0 at its first centre and 1 at its second. On a first
        // segment 10 mm long, -2 lies 20 mm before the tooth and counts as an end, while -3 lies
        // 30 mm before it and is skipped.
        const double t = (p - a).dot(s) / (length * length);
        Candidate kind;
        if (t > 0.0 && t < 1.0)
            kind = Candidate::between;
        else if (i == 0 && t < 0.0 && -t * length <= 25.0)
            kind = Candidate::firstEnd;
        else if (i == last && t > 1.0 && (t - 1.0) * length <= 25.0)
            kind = Candidate::lastEnd;
        else
            continue;
        // The distance to the line through both centres (t not clamped).
        const double d = (p - (a + s * t)).length();
        // The strict comparison keeps the earlier segment when two are equally near.
        if (!best || d < bestDistance) {
            best = std::pair{kind, i};
            bestDistance = d;
        }
    }
    if (!best || bestDistance > 10.0)
        return std::nullopt;
    const auto [kind, i] = *best;
    if (kind == Candidate::firstEnd)
        return ArchSite{DistalOf{arch.front().fdi}};
    if (kind == Candidate::lastEnd)
        return ArchSite{DistalOf{arch.back().fdi}};
    const int a = arch[i].fdi;
    const int b = arch[i + 1].fdi;
    const int lower = std::min(a, b);
    const int higher = std::max(a, b);
    const int indexA = *ReportTeeth::archIndex(a);
    // With 35 and 37 at indices 12 and 14 the difference is 2, and toothAt(13, false) gives 36.
    if (*ReportTeeth::archIndex(b) - indexA == 2)
        return ArchSite{MissingTooth{toothAt(indexA + 1, upper), lower, higher}};
    return ArchSite{BetweenTeeth{lower, higher}};
}

std::string ArchSite::text(const ArchSite& site)
{
    if (const auto* gap = std::get_if<MissingTooth>(&site.site))
        return std::to_string(gap->fdi) + " (между " + std::to_string(gap->lower) + " и " + std::to_string(gap->upper) +
               ")";
    if (const auto* between = std::get_if<BetweenTeeth>(&site.site))
        return "между " + std::to_string(between->lower) + " и " + std::to_string(between->upper);
    return "дистальнее " + std::to_string(std::get<DistalOf>(site.site).fdi);
}

} // namespace quor::teeth
