// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/ReportTeeth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quor::teeth {

namespace {

// Turns labelled tooth centres and sample points into a sorted set of tooth frames, and finds the
// frame that a given point belongs to. Labels and sections are first flattened into plain lists
// for build, which runs ToothFrame::estimate over them twice. The estimate calls back into the
// arch ordering and eigenvector helpers here, so a change to those helpers also changes the frames
// that build returns. Nothing is kept between calls.
core::Vec3 times(const ReportTeeth::Matrix& m, const core::Vec3& v)
{
    return {m[0].dot(v), m[1].dot(v), m[2].dot(v)};
}

// Label numbers are 64-bit; one outside int stays invalid instead of wrapping onto a tooth.
int fdiOf(const ToothLabel& label)
{
    // Both bounds fail archIndex, so a clamped number stays invalid: 4294967307 becomes 1000000,
    // while a bare cast to 32 bits would give 11.
    return static_cast<int>(std::clamp<std::int64_t>(label.fdi, -1'000'000, 1'000'000));
}

} // namespace

std::optional<int> ReportTeeth::archIndex(int fdi)
{
    const int quadrant = fdi / 10;
    const int tooth = fdi % 10;
    // Negative input fails here too, because division truncates towards zero: -11 splits into -1
    // and -1.
    if (tooth < 1 || tooth > 8 || quadrant < 1 || quadrant > 4)
        return std::nullopt;
    // Tooth digits count away from the midline, so the patient's right side is reversed: 18 gives
    // 0, 11 gives 7, 21 gives 8, 28 gives 15. Both jaws share the range (48 also gives 0), so
    // indexes compare only within one jaw.
    return quadrant == 1 || quadrant == 4 ? 8 - tooth : 7 + tooth;
}

std::vector<ArchTooth> ReportTeeth::arch(bool upper, const std::vector<ArchTooth>& teeth)
{
    std::vector<ArchTooth> kept;
    // isUpper alone is not enough: it is false for every number outside 10 to 29, so 55 would pass
    // as a lower tooth without the archIndex test.
    for (const ArchTooth& tooth : teeth)
        if (archIndex(tooth.fdi) && isUpper(tooth.fdi) == upper)
            kept.push_back(tooth);
    // The comparator may dereference archIndex unchecked because the loop kept only numbers that
    // have an index.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ArchTooth& a, const ArchTooth& b) { return *archIndex(a.fdi) < *archIndex(b.fdi); });
    return kept;
}

std::pair<core::Vec3, double> ReportTeeth::powerIteration(const Matrix& matrix, const core::Vec3& seed)
{
    // The seed must not be null, since it is divided by its length; dominantEigenpair drops seeds
    // that are too short.
    core::Vec3 v = seed / seed.length();
    for (int step = 0; step < 200; ++step) {
        const core::Vec3 w = times(matrix, v);
        const double length = w.length();
        // Normalising a vanished product would divide by almost zero. An all-zero matrix leaves
        // here at the first step with the seed as its vector.
        if (length <= 1e-15)
            return {v, 0.0};
        v = w / length;
    }
    return {v, v.dot(times(matrix, v))};
}

std::pair<core::Vec3, double> ReportTeeth::dominantEigenpair(const Matrix& matrix, const core::Vec3& seed)
{
    std::vector<core::Vec3> seeds;
    if (seed.length() > 1e-12)
        seeds.push_back(seed);
    // A seed perpendicular to the dominant eigenvector may never turn towards it. The three axes
    // span space, so at least one has a share of it: for diag(4, 1, 1) the y axis finds 1, the x
    // axis finds 4.
    seeds.insert(seeds.end(), {core::Vec3{1, 0, 0}, core::Vec3{0, 1, 0}, core::Vec3{0, 0, 1}});
    std::optional<std::pair<core::Vec3, double>> best;
    for (const core::Vec3& s : seeds) {
        const auto pair = powerIteration(matrix, s);
        // The strict comparison lets the caller's seed win a tie, as when the matrix stretches all
        // directions equally.
        if (!best || pair.second > best->second)
            best = pair;
    }
    return *best;
}

ReportTeeth ReportTeeth::build(const std::vector<ArchTooth>& centers,
                               const std::vector<std::pair<int, std::vector<core::Float3>>>& pointLists,
                               const core::Vec3& up, const core::Vec3& left)
{
    // Pointers into pointLists avoid copying the points; they stay valid because the argument
    // outlives this call.
    std::vector<const std::pair<int, std::vector<core::Float3>>*> lists;
    for (const auto& list : pointLists)
        if (std::none_of(lists.begin(), lists.end(), [&list](const auto* kept) { return kept->first == list.first; }))
            lists.push_back(&list);
    const auto pass = [&](const std::vector<ArchTooth>& neighbours) {
        std::vector<ToothFrame> frames;
        for (const auto* list : lists)
            if (auto frame = ToothFrame::estimate(list->first, list->second, neighbours, up, left);
                frame && frame->lengthMM >= kMinLengthMM)
                frames.push_back(*frame);
        return frames;
    };
    // These frames only decide which centres remain neighbours; the returned ones are computed
    // afresh.
    const std::vector<ToothFrame> first = pass(centers);
    std::vector<ArchTooth> filtered;
    for (const ArchTooth& tooth : centers) {
        const bool hasList = std::any_of(lists.begin(), lists.end(), [&](const auto* l) { return l->first == tooth.fdi; });
        const bool hasFrame =
            std::any_of(first.begin(), first.end(), [&](const ToothFrame& f) { return f.fdi == tooth.fdi; });
        // A centre without a point list stays, as its shape was never tested. A tooth with a list
        // of only 15 points gets no frame and loses its centre.
        if (!hasList || hasFrame)
            filtered.push_back(tooth);
    }
    ReportTeeth result;
    result.frames = pass(filtered);
    std::stable_sort(result.frames.begin(), result.frames.end(),
                     [](const ToothFrame& a, const ToothFrame& b) { return a.fdi < b.fdi; });
    result.centers = std::move(filtered);
    return result;
}

ReportTeeth ReportTeeth::fromToothLabels(const std::vector<ToothLabel>& labels, const ToothSections& sections,
                                         const core::Vec3& up, const core::Vec3& left)
{
    std::vector<ArchTooth> centers;
    std::vector<std::pair<int, std::vector<core::Float3>>> lists;
    for (const ToothLabel& label : labels) {
        // Centroid and section are checked separately, so a label with a section but no
        // three-number centroid can still get a frame, though it is no neighbour to others.
        if (label.centroidMM.size() == 3)
            centers.push_back({fdiOf(label), {label.centroidMM[0], label.centroidMM[1], label.centroidMM[2]}});
        if (const auto section = sections.find(label.id); section != sections.end())
            lists.emplace_back(fdiOf(label), section->second.points);
    }
    return build(centers, lists, up, left);
}

namespace {

/// Distance from `point` to the tooth's long axis between its ends. A point in a crown
/// lies far from its own tooth's centre (halfway down the root) and can lie nearer the
/// centre of a shorter neighbour, but never nearer the neighbour's axis than its own.
double distanceToAxis(const ToothFrame& frame, const core::Vec3& point)
{
    const double half = frame.lengthMM / 2.0;
    // The clamp ends the axis at the tooth's tips: on a 20 mm tooth a point projected 14 mm from
    // the centre is measured to the tip at 10 mm. The projection relies on a unit axis.
    const double along = std::clamp((point - frame.center).dot(frame.axis), -half, half);
    return core::distance(frame.center + frame.axis * along, point);
}

} // namespace

std::optional<ToothFrame> ReportTeeth::frameNear(const std::vector<ToothFrame>& frames, const core::Vec3& point)
{
    const ToothFrame* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const ToothFrame& frame : frames) {
        // This cheap reach test uses the centre, so a tooth of 8 mm is considered up to 6 mm away
        // and one of 22 mm up to 11 mm.
        if (core::distance(frame.center, point) > std::max(6.0, frame.lengthMM / 2.0))
            continue;
        const double distance = distanceToAxis(frame, point);
        if (distance < bestDistance) {
            best = &frame;
            bestDistance = distance;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

} // namespace quor::teeth
