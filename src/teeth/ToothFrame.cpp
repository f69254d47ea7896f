// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/ToothFrame.h"

#include "teeth/ReportTeeth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quor::teeth {

namespace {

using Matrix = ReportTeeth::Matrix;

// Estimates a tooth's position, directions and size from its sample points. The spread of the
// points gives a long axis, which is used only if the shape is elongated enough; otherwise the
// vertical of the jaw stands in. Neighbouring teeth then give the direction along the arch, and
// the jaw's mean centre shows which side faces the cheek. The points are finally measured along
// these directions, so the axis must be settled before everything that is projected on it.
core::Vec3 toVec3(const core::Float3& p)
{
    return {p.x, p.y, p.z};
}

core::Vec3 normalised(const core::Vec3& v)
{
    // A null vector is returned unchanged instead of being divided into NaN.
    const double length = v.length();
    return length > 0.0 ? v / length : v;
}

// Principal axis, its eigenvalue ratio and the points' mean.
struct Spread {
    core::Vec3 mean;
    core::Vec3 principal;
    double ratio = 0.0;
};

Spread spreadOf(const std::vector<core::Float3>& points, const core::Vec3& expected)
{
    // The list must not be empty, as its size is a divisor; estimate lets through no fewer than 20
    // points.
    const double n = static_cast<double>(points.size());
    Spread spread;
    for (const core::Float3& p : points)
        spread.mean += toVec3(p);
    spread.mean = spread.mean / n;
    Matrix cov{};
    for (const core::Float3& p : points) {
        const core::Vec3 d = toVec3(p) - spread.mean;
        // Each row adds one component of d times d, already divided by n, so the sum is the
        // covariance matrix, symmetric as the eigenvector search needs.
        cov[0] += d * (d.x / n);
        cov[1] += d * (d.y / n);
        cov[2] += d * (d.z / n);
    }
    const auto [p1, lambda1] = ReportTeeth::dominantEigenpair(cov, expected);
    Matrix rest = cov;
    // Taking out the first component lets the same search find the second: eigenvalues 9, 4 and 1
    // become 0, 4 and 1, and the next run returns 4.
    rest[0] -= p1 * (lambda1 * p1.x);
    rest[1] -= p1 * (lambda1 * p1.y);
    rest[2] -= p1 * (lambda1 * p1.z);
    // The helper axis must not be nearly parallel to p1, or the cross product would almost vanish.
    // Below 0.9 the x axis is at least about 25 degrees away; otherwise y is used.
    const core::Vec3 e = std::abs(p1.x) < 0.9 ? core::Vec3{1, 0, 0} : core::Vec3{0, 1, 0};
    const double lambda2 = ReportTeeth::dominantEigenpair(rest, normalised(p1.cross(e))).second;
    spread.principal = p1;
    // Eigenvalues are variances, so points spread twice as far along the axis as across it give a
    // ratio of 4, not 2. Infinity passes every threshold in estimate.
    spread.ratio = lambda2 > 1e-9 ? lambda1 / lambda2 : std::numeric_limits<double>::infinity();
    return spread;
}

// The vector along the arch at the tooth from its nearest same-jaw neighbours within 25 mm.
core::Vec3 archVector(int fdi, int index, bool upper, const core::Vec3& centre, const std::vector<ArchTooth>& neighbours)
{
    std::optional<ArchTooth> lower;
    std::optional<ArchTooth> higher;
    for (const ArchTooth& tooth : ReportTeeth::arch(upper, neighbours)) {
        if (tooth.fdi == fdi || core::distance(tooth.center, centre) > 25.0)
            continue;
        const int other = *ReportTeeth::archIndex(tooth.fdi);
        // Nearest means by arch index, not by distance: for index 5 with teeth at 2 and 4, the one
        // at 4 wins. Of two teeth with the same number the first is kept.
        if (other < index && (!lower || other > *ReportTeeth::archIndex(lower->fdi)))
            lower = tooth;
        if (other > index && (!higher || other < *ReportTeeth::archIndex(higher->fdi)))
            higher = tooth;
    }
    // Each branch subtracts so that the vector points to the higher index, whichever neighbours
    // exist. With none the null vector makes estimate fall back to the patient's left.
    if (lower && higher)
        return higher->center - lower->center;
    if (higher)
        return higher->center - centre;
    if (lower)
        return centre - lower->center;
    return {};
}

// Whether the buccal side is known, and the sign that turns the direction outwards: the
// tooth's horizontal offset from the centre of its jaw's teeth points to the cheek.
std::optional<bool> buccalFlip(const core::Vec3& centre, const core::Vec3& buccolingual, bool upper,
                               const std::vector<ArchTooth>& neighbours, const core::Vec3& up)
{
    const std::vector<ArchTooth> jaw = ReportTeeth::arch(upper, neighbours);
    if (jaw.size() < 4)
        return std::nullopt;
    core::Vec3 mean;
    for (const ArchTooth& tooth : jaw)
        mean += tooth.center;
    mean = mean / static_cast<double>(jaw.size());
    // Removing the part along `up` keeps a difference in height from counting as an offset to the
    // cheek; it requires `up` to be a unit vector.
    const core::Vec3 offset = (centre - mean) - up * (centre - mean).dot(up);
    // Written as a negation so that NaN also counts as unknown, as in the test of k below.
    if (!(offset.length() > 3.0))
        return std::nullopt;
    // k is the cosine between the two directions, so 0.5 accepts up to 60 degrees from the offset,
    // to either side. A negative k means the direction points inwards.
    const double k = buccolingual.dot(offset) / offset.length();
    if (!(std::abs(k) >= 0.5))
        return std::nullopt;
    return k < 0.0;
}

} // namespace

std::optional<ToothFrame> ToothFrame::estimate(int fdi, const std::vector<core::Float3>& points,
                                               const std::vector<ArchTooth>& neighbours, const core::Vec3& up,
                                               const core::Vec3& left)
{
    const std::optional<int> index = ReportTeeth::archIndex(fdi);
    if (points.size() < 20 || !index)
        return std::nullopt;
    const bool upper = ReportTeeth::isUpper(fdi);
    // Crowns point down in the upper jaw and up in the lower.
    const core::Vec3 expected = upper ? -up : up;
    const Spread spread = spreadOf(points, expected);
    const core::Vec3 c = spread.mean;

    // Third molars and upright teeth need less elongation to trust their shape; a
    // tooth lying more than 45 degrees off the vertical must be clearly elongated.
    const double angle = std::acos(std::min(std::abs(up.dot(spread.principal)), 1.0)) * 180.0 / std::numbers::pi;
    // Tooth 36 leaning 60 degrees needs a ratio of 4, but 2 at 30 degrees; tooth 38 needs 2 at any
    // angle.
    const double needed = (fdi % 10 != 8 && angle > 45.0) ? 4.0 : 2.0;
    ToothFrame frame;
    frame.fdi = fdi;
    frame.axisRatio = spread.ratio;
    frame.axisFromShape = spread.ratio >= needed;
    frame.axis = frame.axisFromShape ? spread.principal : expected;
    // An eigenvector's sign is arbitrary, so it is turned to the crown side here.
    if (frame.axis.dot(expected) < 0.0)
        frame.axis = -frame.axis;

    const core::Vec3 d = archVector(fdi, *index, upper, c, neighbours);
    // Only the part perpendicular to the axis counts. If 1 mm or less is left, the neighbours lie
    // almost along the axis and their direction would be mostly noise.
    const core::Vec3 dp = d - frame.axis * d.dot(frame.axis);
    frame.archFromNeighbours = dp.length() > 1.0;
    const core::Vec3 candidate = frame.archFromNeighbours ? dp : left - frame.axis * left.dot(frame.axis);
    // With no usable neighbours, an axis parallel to `left` leaves nothing to normalise.
    if (!(candidate.length() > 1e-6))
        return std::nullopt;
    frame.mesiodistal = candidate / candidate.length();
    frame.buccolingual = normalised(frame.axis.cross(frame.mesiodistal));
    if (const auto flip = buccalFlip(c, frame.buccolingual, upper, neighbours, up)) {
        frame.buccalKnown = true;
        // Turning this vector alone can make the three directions left-handed, so callers must not
        // derive one from the other two by a cross product.
        if (*flip)
            frame.buccolingual = -frame.buccolingual;
    }

    double minA = std::numeric_limits<double>::infinity();
    double maxA = -minA;
    double minB = minA;
    double maxB = -minA;
    for (const core::Float3& p : points) {
        const core::Vec3 r = toVec3(p) - c;
        const double a = r.dot(frame.axis);
        const double b = r.dot(frame.mesiodistal);
        minA = std::min(minA, a);
        maxA = std::max(maxA, a);
        minB = std::min(minB, b);
        maxB = std::max(maxB, b);
    }
    frame.lengthMM = maxA - minA;
    frame.widthMM = maxB - minB;
    // The mean leans towards the denser end, so the centre moves to the middle of the extent: from
    // -12 to 8 the length is 20 and the centre shifts by -2 along the axis. Across the axis it
    // stays at the mean.
    frame.center = c + frame.axis * ((minA + maxA) / 2.0);
    return frame;
}

} // namespace quor::teeth
