// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/ReportTeeth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quor::workspace {

namespace {

using Matrix = std::array<core::Vec3, 3>; // rows

// Estimates a centre and long axis for each tooth from its point cloud, using the eigenvectors of
// the points' covariance. Labels and sections become centres and point lists, which go through the
// estimate twice; the second pass drops the centres of teeth whose own points gave no usable
// frame. The matrix helpers here serve that estimate, and all lengths are in mm.
core::Vec3 times(const Matrix& m, const core::Vec3& v)
{
    return {m[0].dot(v), m[1].dot(v), m[2].dot(v)};
}

// Repeated multiplication turns the vector towards the eigenvector of largest magnitude that the
// seed has a component along; the closing product reads off its eigenvalue. The seed must not be
// zero, as it is divided by its length.
std::pair<core::Vec3, double> powerIteration(const Matrix& m, const core::Vec3& seed)
{
    core::Vec3 v = seed / seed.length();
    for (int step = 0; step < 200; ++step) {
        const core::Vec3 w = times(m, v);
        const double length = w.length();
        // The matrix sends this vector to almost nothing, so its eigenvalue counts as 0 and the
        // division below is avoided.
        if (length <= 1e-15)
            return {v, 0.0};
        v = w / length;
    }
    return {v, v.dot(times(m, v))};
}

core::Vec3 normalised(const core::Vec3& v)
{
    const double length = v.length();
    return length > 0.0 ? v / length : v;
}

} // namespace

std::optional<int> ReportTeeth::archIndex(int fdi)
{
    const int quadrant = fdi / 10;
    const int tooth = fdi % 10;
    if (tooth < 1 || tooth > 8 || quadrant < 1 || quadrant > 4)
        return std::nullopt;
    // Quadrants 1 and 4 count down towards the midline and 2 and 3 count up from it: 18 gives 0,
    // 11 gives 7, 21 gives 8 and 28 gives 15.
    return quadrant == 1 || quadrant == 4 ? 8 - tooth : 7 + tooth;
}

std::vector<ArchTooth> ReportTeeth::arch(bool upper, const std::vector<ArchTooth>& teeth)
{
    std::vector<ArchTooth> kept;
    for (const ArchTooth& tooth : teeth) {
        const bool isUpper = tooth.fdi >= 10 && tooth.fdi <= 29;
        if (archIndex(tooth.fdi) && isUpper == upper)
            kept.push_back(tooth);
    }
    // Dereferencing is sound because the loop kept valid numbers only; the stable sort leaves
    // duplicates in input order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ArchTooth& a, const ArchTooth& b) { return *archIndex(a.fdi) < *archIndex(b.fdi); });
    return kept;
}

std::pair<core::Vec3, double> ReportTeeth::dominantEigenpair(const Matrix& matrix, const core::Vec3& seed)
{
    std::vector<core::Vec3> seeds;
    if (seed.length() > 1e-12)
        seeds.push_back(seed);
    // A seed at right angles to the dominant eigenvector could settle on a smaller one. The three
    // axes span space, so at least one of them has a component along it.
    seeds.insert(seeds.end(), {core::Vec3{1, 0, 0}, core::Vec3{0, 1, 0}, core::Vec3{0, 0, 1}});
    std::optional<std::pair<core::Vec3, double>> best;
    for (const core::Vec3& s : seeds) {
        const auto pair = powerIteration(matrix, s);
        // The strict comparison lets the earlier seed win a tie, so the caller's direction is
        // preferred when the spread is equal all round.
        if (!best || pair.second > best->second)
            best = pair;
    }
    return *best;
}

std::optional<ReportTeeth::Estimate> ReportTeeth::estimate(int fdi, const std::vector<core::Float3>& points,
                                                           const std::vector<ArchTooth>& neighbours,
                                                           const core::Vec3& up, const core::Vec3& left)
{
    const std::optional<int> h = archIndex(fdi);
    if (points.size() < 20 || !h)
        return std::nullopt;
    const bool upper = fdi >= 10 && fdi <= 29;
    // Crowns of upper teeth point down and those of lower teeth point up.
    const core::Vec3 expected = upper ? -up : up;
    const double n = static_cast<double>(points.size());
    core::Vec3 c;
    for (const core::Float3& p : points)
        c += core::Vec3{p.x, p.y, p.z};
    c = c / n;
    Matrix cov{};
    for (const core::Float3& p : points) {
        const core::Vec3 d = core::Vec3{p.x, p.y, p.z} - c;
        // Each row is the offset scaled by one of its own coordinates, which sums to the symmetric
        // covariance matrix.
        cov[0] += d * (d.x / n);
        cov[1] += d * (d.y / n);
        cov[2] += d * (d.z / n);
    }
    const auto [p1, lambda1] = dominantEigenpair(cov, expected);
    Matrix cov2 = cov;
    // Takes the first principal component out of the matrix, so the dominant eigenvalue of what
    // remains is the second one of the original.
    cov2[0] -= p1 * (lambda1 * p1.x);
    cov2[1] -= p1 * (lambda1 * p1.y);
    cov2[2] -= p1 * (lambda1 * p1.z);
    // Picks an axis that is not nearly parallel to p1, so the cross product below cannot vanish
    // and gives a seed perpendicular to p1.
    const core::Vec3 e = std::abs(p1.x) < 0.9 ? core::Vec3{1, 0, 0} : core::Vec3{0, 1, 0};
    const double lambda2 = dominantEigenpair(cov2, normalised(p1.cross(e))).second;
    // With almost no second spread the points form a line, which counts as infinitely elongated.
    const double ratio = lambda2 > 1e-9 ? lambda1 / lambda2 : std::numeric_limits<double>::infinity();
    // An eigenvector's sign is arbitrary, hence the absolute value; the cap at 1 keeps rounding
    // from making acos return NaN.
    const double angle = std::acos(std::min(std::abs(up.dot(p1)), 1.0)) * 180.0 / std::numbers::pi;
    // A direction more than 45 degrees off vertical needs stronger evidence, except for the eighth
    // teeth. Variances of 9 and 3 give ratio 3, enough for an upright tooth but not for a tilted
    // 36.
    const double needed = (fdi % 10 != 8 && angle > 45.0) ? 4.0 : 2.0;
    const bool fromShape = ratio >= needed;
    core::Vec3 axis = fromShape ? p1 : expected;
    if (axis.dot(expected) < 0.0)
        axis = -axis;

    // The neighbours only steer the mesiodistal direction, which the frame does not keep;
    // a vanishing one still rejects the tooth as the full estimate does.
    core::Vec3 d;
    std::optional<ArchTooth> lower;
    std::optional<ArchTooth> higher;
    for (const ArchTooth& tooth : arch(upper, neighbours)) {
        if (tooth.fdi == fdi || core::distance(tooth.center, c) > 25.0)
            continue;
        const int index = *archIndex(tooth.fdi);
        // Keeps the closest tooth by arch position on each side, which need not be the directly
        // adjacent one.
        if (index < *h && (!lower || index > *archIndex(lower->fdi)))
            lower = tooth;
        if (index > *h && (!higher || index < *archIndex(higher->fdi)))
            higher = tooth;
    }
    if (lower && higher)
        d = higher->center - lower->center;
    else if (higher)
        d = higher->center - c;
    else if (lower)
        d = c - lower->center;
    const core::Vec3 dp = d - axis * d.dot(axis);
    // When the neighbours' direction runs within 1 mm of the axis it says nothing useful, so the
    // patient's left, flattened against the axis, stands in.
    const core::Vec3 candidate = dp.length() > 1.0 ? dp : left - axis * left.dot(axis);
    if (candidate.length() <= 1e-6)
        return std::nullopt;

    double minA = std::numeric_limits<double>::infinity();
    double maxA = -minA;
    for (const core::Float3& p : points) {
        const double a = (core::Vec3{p.x, p.y, p.z} - c).dot(axis);
        minA = std::min(minA, a);
        maxA = std::max(maxA, a);
    }
    Estimate result;
    result.frame.fdi = fdi;
    // The centre moves from the mean of the points to the middle of their extent: a range of -12
    // to 8 shifts it by -2 along the axis and gives a length of 20.
    result.frame.center = c + axis * ((minA + maxA) / 2.0);
    result.frame.axis = axis;
    result.frame.axisFromShape = fromShape;
    result.lengthMM = maxA - minA;
    return result;
}

ReportTeeth ReportTeeth::build(const std::vector<ArchTooth>& centers,
                               const std::vector<std::pair<int, std::vector<core::Float3>>>& pointLists,
                               const core::Vec3& up, const core::Vec3& left)
{
    std::vector<const std::pair<int, std::vector<core::Float3>>*> lists;
    // The first list for a number wins. The pointers refer into pointLists, which is not modified
    // here.
    for (const auto& list : pointLists)
        if (std::none_of(lists.begin(), lists.end(), [&list](const auto* kept) { return kept->first == list.first; }))
            lists.push_back(&list);
    // Neighbours can decide whether a tooth is rejected but do not enter its frame, so the two
    // passes can differ in which teeth they accept, not in the frames of those accepted by both.
    const auto pass = [&](const std::vector<ArchTooth>& neighbours) {
        std::vector<planning::ToothFrame> frames;
        for (const auto* list : lists)
            if (const auto estimated = estimate(list->first, list->second, neighbours, up, left);
                estimated && estimated->lengthMM >= 8.0)
                frames.push_back(estimated->frame);
        return frames;
    };
    const std::vector<planning::ToothFrame> first = pass(centers);
    std::vector<ArchTooth> filtered;
    for (const ArchTooth& tooth : centers) {
        const bool hasList = std::any_of(lists.begin(), lists.end(), [&](const auto* l) { return l->first == tooth.fdi; });
        const bool hasFrame =
            std::any_of(first.begin(), first.end(), [&](const planning::ToothFrame& f) { return f.fdi == tooth.fdi; });
        // A centre without a point list stays, since nothing speaks against it; one whose list
        // failed to give a frame goes.
        if (!hasList || hasFrame)
            filtered.push_back(tooth);
    }
    ReportTeeth result;
    result.frames = pass(filtered);
    std::stable_sort(result.frames.begin(), result.frames.end(),
                     [](const planning::ToothFrame& a, const planning::ToothFrame& b) { return a.fdi < b.fdi; });
    result.centers = std::move(filtered);
    return result;
}

ReportTeeth ReportTeeth::fromToothLabels(const std::vector<teeth::ToothLabel>& labels,
                                         const teeth::ToothSections& sections, const core::Vec3& up,
                                         const core::Vec3& left)
{
    std::vector<ArchTooth> centers;
    std::vector<std::pair<int, std::vector<core::Float3>>> lists;
    for (const teeth::ToothLabel& label : labels) {
        const int fdi = static_cast<int>(label.fdi);
        if (label.centroidMM.size() == 3)
            centers.push_back({fdi, {label.centroidMM[0], label.centroidMM[1], label.centroidMM[2]}});
        // A label without a section still contributes its centre, and one without a three-value
        // centroid can still contribute its points.
        if (const auto section = sections.find(label.id); section != sections.end())
            lists.emplace_back(fdi, section->second.points);
    }
    return build(centers, lists, up, left);
}

} // namespace quor::workspace
