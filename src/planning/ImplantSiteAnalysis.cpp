// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/ImplantSiteAnalysis.h"

#include "planning/DentalImplant.h"
#include "planning/ImplantBodyShape.h"
#include "planning/ModelBone.h"
#include "planning/ToothRootMap.h"
#include "volume/Volume.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace quor::planning {

using core::Vec3;
using Cavity = ModelCavities::Cavity;

namespace {

// Judges how an implant would sit in a scan by sampling points on its surface and asking a probe
// for density, segmented bone and cavities there. evaluateSite drives it: samples outside bone
// yield an exit depth, side samples in bone a wall thickness, then the apex and the neighbours are
// examined and the numbers become warnings. Samples and walls share one index, and thinnestWall
// relies on the tip coming first with full rows after it. addFindings runs last because it reads
// the filled analysis, and leadWarningRestsOnModel later matches the texts it wrote.
constexpr double kBoneDensity = 150.0;
constexpr double kAirDensity = -300.0;
constexpr double kDenseDensity = 2200.0;
// A quarter is exact in binary, so marches over whole steps gather no rounding error and
// examineApex can compare distances with ==.
constexpr double kStep = 0.25;
constexpr double kTolerance = 1e-9;
constexpr int kSamplesPerRow = 24;
constexpr int kBisections = 5;
// Marks a sample without a measured wall. Comparing it with <= is false, so it can never confirm a
// neighbour in thinnestWall.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string formatted(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

/// Reads densities and answers the bone and cavity questions at points in volume mm.
class SiteProbe {
public:
    // Keeps references, so the volume and the context must outlive the probe. A slope of 0 is read
    // as 1, or every density would collapse to the intercept.
    SiteProbe(const volume::Volume& volume, const ImplantSiteAnalysis::Context& context, bool calibrated)
        : m_volume(volume), m_context(context), m_calibrated(calibrated),
          m_slope(volume.rescaleSlope == 0.0 ? 1.0 : volume.rescaleSlope)
    {
        // The box ends at the last voxel's sample position: 101 columns of 0.3 mm span 30 mm, not
        // 30.3.
        const auto extent = [](int count, double spacing) { return count > 0 ? (count - 1) * spacing : 0.0; };
        m_boxMax = {extent(volume.cols, volume.voxelSpacing.x), extent(volume.rows, volume.voxelSpacing.y),
                    extent(volume.slices, volume.voxelSpacing.z)};
    }

    bool calibrated() const { return m_calibrated; }
    bool hasCavities() const { return m_context.cavities != nullptr; }
    bool hasBoneModel() const { return m_context.bone != nullptr; }

    bool inBox(const Vec3& p) const
    {
        return p.x >= 0.0 && p.y >= 0.0 && p.z >= 0.0 && p.x <= m_boxMax.x && p.y <= m_boxMax.y && p.z <= m_boxMax.z;
    }

    double density(const Vec3& p) const
    {
        const std::int32_t common = m_volume.sampleTrilinear(p.x / m_volume.voxelSpacing.x,
                                                             p.y / m_volume.voxelSpacing.y,
                                                             p.z / m_volume.voxelSpacing.z);
        return m_volume.rescaleIntercept + m_slope * common;
    }

    // Empty when there is no bone model or it gives no answer here; isBone then falls back to the
    // 150 threshold, and evaluateSite counts the samples the model did decide.
    std::optional<bool> modelBone(const Vec3& p, double rho) const
    {
        return m_context.bone ? m_context.bone->isBone(p, rho) : std::nullopt;
    }

    bool isBone(const Vec3& p, double rho) const { return modelBone(p, rho).value_or(rho >= kBoneDensity); }

    /// Bone at a point that may lie outside the box (outside is never bone).
    bool boneAt(const Vec3& p) const { return inBox(p) && isBone(p, density(p)); }

    std::optional<Cavity> cavity(const Vec3& p) const
    {
        return m_context.cavities ? m_context.cavities->cavity(p) : std::nullopt;
    }

private:
    const volume::Volume& m_volume;
    const ImplantSiteAnalysis::Context& m_context;
    bool m_calibrated;
    double m_slope;
    Vec3 m_boxMax;
};

struct SurfaceSample {
    Vec3 point;
    Vec3 normal;
};

/// The implant's frame: unit axis, apex, radius, length, top zone and a
/// perpendicular pair.
struct ImplantFrame {
    Vec3 axis;
    Vec3 tip;
    double radius = 0.0;
    double length = 0.0;
    double topZone = 0.0;
    Vec3 u;
    Vec3 v;

    // The axis runs from apex to top, so the tip lies half a length back from the centre and -axis
    // leads out past the apex. A direction too short to normalise becomes +z.
    explicit ImplantFrame(const DentalImplant& implant)
    {
        const double axisLength = implant.axisDirection.length();
        axis = axisLength > 1e-9 ? implant.axisDirection / axisLength : Vec3{0, 0, 1};
        radius = implant.diameter / 2.0;
        length = implant.length;
        tip = implant.centerMM - axis * (length / 2.0);
        // Surface sampling leaves out this zone: 1.5 mm for a 10 mm implant, and 2 mm for a 14 mm
        // one, where 15 % would be 2.1.
        topZone = std::min(0.15 * length, 2.0);
        // A helper nearly parallel to the axis would make the cross product almost zero and u
        // unreliable.
        const Vec3 helper = std::abs(axis.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
        u = axis.cross(helper).normalized();
        v = axis.cross(u);
    }
    Vec3 around(double angle) const { return u * std::cos(angle) + v * std::sin(angle); }
};

// Models the body as a half-ellipsoid cap at the apex with a cylinder above it, in a fixed order:
// the tip, then rows of 24 samples from apex to top.
std::vector<SurfaceSample> surfaceSamples(const ImplantFrame& frame)
{
    struct Row {
        double radius, height, radialNormal, axialNormal;
    };
    std::vector<Row> rows;
    const double capHeight = std::min(frame.length, 2.0);
    const double limit = frame.length - frame.topZone;
    // The row count follows a rough arc length: a 2 mm cap with a 2 mm radius gives 4 x pi / 2 =
    // 6.28, so 7 rows.
    const int capSteps = std::max(4, static_cast<int>(std::ceil((capHeight + frame.radius) * std::numbers::pi / 2.0)));
    for (int i = 1; i <= capSteps; ++i) {
        const double theta = (static_cast<double>(i) / capSteps) * std::numbers::pi / 2.0;
        const double height = capHeight * (1.0 - std::cos(theta));
        if (height > limit)
            break;
        // An ellipse's normal scales with the opposite semi-axis, hence capHeight in the radial
        // part and the radius in the axial one. At 90 degrees it is purely radial and joins the
        // cylinder smoothly.
        double nr = capHeight * std::sin(theta);
        double na = -frame.radius * std::cos(theta);
        const double norm = std::hypot(nr, na);
        if (norm > 0.0) {
            nr /= norm;
            na /= norm;
        }
        rows.push_back({frame.radius * std::sin(theta), height, nr, na});
    }
    if (capHeight < limit) {
        // Rows are at most 0.5 mm apart: a 10 mm implant is sampled up to 8.5 mm, so the 6.5 mm
        // above the cap get 13 rows. k starts at 1 because the cap already has a row at capHeight.
        const int sideRows = std::max(1, static_cast<int>(std::ceil((limit - capHeight) * 2.0)));
        for (int k = 1; k <= sideRows; ++k)
            rows.push_back({frame.radius, capHeight + (limit - capHeight) * k / sideRows, 1.0, 0.0});
    }
    std::vector<SurfaceSample> samples;
    samples.reserve(1 + rows.size() * kSamplesPerRow);
    samples.push_back({frame.tip, -frame.axis});
    for (const Row& row : rows) {
        for (int j = 0; j < kSamplesPerRow; ++j) {
            const Vec3 d = frame.around((static_cast<double>(j) / kSamplesPerRow) * 2.0 * std::numbers::pi);
            samples.push_back({frame.tip + frame.axis * row.height + d * row.radius,
                               d * row.radialNormal + frame.axis * row.axialNormal});
        }
    }
    return samples;
}

/// Bisects between `inside` (bone side, parameter lo) and `outside` along p + dir t.
double bisectBone(const SiteProbe& probe, const Vec3& p, const Vec3& dir, double notBone, double bone)
{
    // lo stays on the side without bone and hi on the side with it, whichever number is larger:
    // exitDepth has bone farther out, wallThickness nearer in. The caller must already know that
    // the two ends differ.
    double lo = notBone;
    double hi = bone;
    for (int i = 0; i < kBisections; ++i) {
        const double mid = (lo + hi) / 2.0;
        if (probe.boneAt(p + dir * mid))
            hi = mid;
        else
            lo = mid;
    }
    return (lo + hi) / 2.0;
}

std::array<Vec3, 26> neighbourDirections()
{
    std::array<Vec3, 26> directions{};
    std::size_t n = 0;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k)
                if (i != 0 || j != 0 || k != 0)
                    directions[n++] = Vec3{static_cast<double>(i), static_cast<double>(j), static_cast<double>(k)}.normalized();
    return directions;
}

/// How far a surface point outside bone lies from the nearest bone (capped at 5).
double exitDepth(const SiteProbe& probe, const Vec3& p)
{
    static const std::array<Vec3, 26> directions = neighbourDirections();
    std::optional<Vec3> found;
    double foundAt = 0.0;
    // Widens the search shell by shell, so the first hit is within one step of the nearest bone
    // along these 26 directions. The previous shell, or p itself, had no bone that way, which
    // gives bisectBone its bracket.
    for (double t = kStep; t <= 5.0 + kTolerance && !found; t += kStep) {
        for (const Vec3& dir : directions) {
            if (probe.boneAt(p + dir * t)) {
                found = dir;
                foundAt = t;
                break;
            }
        }
    }
    if (!found)
        return 5.0;
    double depth = bisectBone(probe, p, *found, foundAt - kStep, foundAt);
    const Vec3 e1 = perpendicularUnit(*found);
    const Vec3 e2 = found->cross(e1);
    // The nearest bone may lie between the 26 directions, so tilted ones are tried too: a flat
    // wall 1 mm away, met 15 degrees off its normal, reads 1.035 mm.
    for (const double coneDegrees : {15.0, 30.0}) {
        const double cone = coneDegrees * std::numbers::pi / 180.0;
        for (int k = 0; k < 8; ++k) {
            const double azimuth = k * std::numbers::pi / 4.0;
            const Vec3 dir = *found * std::cos(cone) + (e1 * std::cos(azimuth) + e2 * std::sin(azimuth)) * std::sin(cone);
            // Bisection needs bone at the far end, and p at the near end is outside bone. Each
            // accepted direction can therefore only shorten the depth.
            if (!probe.boneAt(p + dir * depth))
                continue;
            depth = std::min(depth, bisectBone(probe, p, dir, 0.0, depth));
        }
    }
    return depth;
}

/// Thickness of the bone wall outward from a side sample in bone; NaN when the wall
/// opens into a cavity of the model (it is then no thin wall).
double wallThickness(const SiteProbe& probe, const SurfaceSample& sample)
{
    std::optional<double> firstGap;
    for (double t = kStep; t <= 3.0 + kTolerance; t += kStep) {
        const Vec3 q = sample.point + sample.normal * t;
        // Bone that reaches the edge of the volume cannot be followed further and counts as the
        // full 3 mm.
        if (!probe.inBox(q))
            return 3.0;
        if (!probe.isBone(q, probe.density(q))) {
            firstGap = t;
            break;
        }
    }
    if (!firstGap)
        return 3.0;
    const double wall = bisectBone(probe, sample.point, sample.normal, *firstGap, *firstGap - kStep);
    if (!probe.hasCavities())
        return wall;
    for (double t = wall + kStep; t <= wall + 3.0 + kTolerance; t += kStep) {
        const Vec3 q = sample.point + sample.normal * t;
        // Whichever comes first behind the wall decides: a cavity within 3 mm discards the
        // measurement, while bone beyond the gap ends the search and the wall stands.
        if (probe.cavity(q))
            return kNaN;
        if (t > *firstGap && probe.boneAt(q))
            return wall;
    }
    return wall;
}

struct AirProbe {
    bool air = false;
    bool byDensity = false;
    std::optional<Cavity> cavity;
};

AirProbe probeAir(const SiteProbe& probe, const ImplantFrame& frame, const Vec3& p)
{
    if (!probe.inBox(p))
        return {};
    const double rho = probe.density(p);
    const std::optional<Cavity> cavity = probe.cavity(p);
    if (rho < kAirDensity)
        return {true, true, cavity};
    if (!probe.hasCavities())
        return {};
    // In a calibrated scan, density at bone level overrules a segmented cavity. Without
    // calibration that threshold is not applied and the cavity alone decides.
    if (probe.calibrated() && rho >= kBoneDensity)
        return {};
    if (cavity)
        return {true, false, cavity};
    if (!probe.calibrated())
        return {};
    // Softer tissue lying before a cavity counts as air too: from a point of density 40 the march
    // goes on past the apex and accepts a cavity 1 mm away, unless density at bone level comes
    // first.
    for (double s = kStep; s <= 3.0 + kTolerance; s += kStep) {
        const Vec3 q = p - frame.axis * s;
        if (!probe.inBox(q) || probe.density(q) >= kBoneDensity)
            return {};
        if (const std::optional<Cavity> further = probe.cavity(q))
            return {true, false, further};
    }
    return {};
}

struct ApexFindings {
    bool inAir = false;
    bool atImageEdge = false;
    std::optional<double> toAirMM;
    std::optional<Cavity> cavity;
};

ApexFindings examineApex(const SiteProbe& probe, const ImplantFrame& frame)
{
    ApexFindings findings;
    for (int start = 0; start < 9; ++start) {
        // Start 0 is the tip; the other eight circle it at 80 % of the radius in the tip's plane,
        // so a sloping floor beside the centre line is also met.
        const Vec3 origin = start == 0 ? frame.tip
                                       : frame.tip + frame.around((start - 1) * std::numbers::pi / 4.0) *
                                                         (0.8 * frame.radius);
        for (double s = 0.0; s <= 4.0 + kTolerance; s += kStep) {
            const Vec3 position = origin - frame.axis * s;
            if (!probe.inBox(position)) {
                // Only an edge closer than 2 mm is flagged, because the floor just past the apex
                // then stays unchecked.
                if (s < 2.0)
                    findings.atImageEdge = true;
                break;
            }
            const AirProbe air = probeAir(probe, frame, position);
            if (!air.air)
                continue;
            std::optional<Cavity> kind = air.cavity;
            for (double t = s + kStep; !kind && t <= s + 3.0 + kTolerance; t += kStep)
                kind = probe.cavity(origin - frame.axis * t);
            // The outer starts lie beyond the rounded body: at 80 % of the radius the surface of a
            // 2 mm cap is already 0.8 mm higher. A segmented cavity there gives a distance of 0
            // but not inAir, which takes air measured by density.
            if (s == 0.0 && (start == 0 || air.byDensity))
                findings.inAir = true;
            // The shortest distance wins; on a tie a later start may supply the cavity that the
            // earlier one lacked.
            const bool replaces = !findings.toAirMM || s < *findings.toAirMM ||
                                  (s == *findings.toAirMM && !findings.cavity);
            if (replaces) {
                findings.toAirMM = s;
                findings.cavity = kind;
            }
            break;
        }
    }
    return findings;
}

struct NeighbourFindings {
    bool contact = false;
    std::optional<double> gapMM;
    std::optional<int> fdi;
};

NeighbourFindings examineNeighbours(const SiteProbe& probe, const ImplantFrame& frame, const DentalImplant& implant,
                                    const ToothRootMap* rootMap, int total, int dense)
{
    NeighbourFindings findings;
    if (rootMap) {
        // With a root map its answer is final: if it returns no root the findings stay empty, and
        // the density scan below does not run.
        if (const auto nearest = rootMap->nearestRoot(implant, frame.topZone, 4.0)) {
            findings.contact = nearest->distanceMM <= 0.0;
            findings.gapMM = std::max(nearest->distanceMM, 0.0);
            findings.fdi = nearest->fdi;
        }
        return findings;
    }
    // A few bright voxels do not make a contact: with 481 samples the limit is 481 / 40 = 12, so
    // it takes a 13th dense one.
    findings.contact = dense > std::max(2, total / 40);
    const Vec3 centre = frame.tip + frame.axis * (frame.length / 2.0);
    for (int j = 0; j <= 13; ++j) {
        // Levels run from the lower end of the top zone to the tip: for a 10 mm implant, from +3.5
        // mm to -5 mm around the centre.
        const double offset = (frame.length / 2.0 - frame.topZone) - (frame.length - frame.topZone) * j / 13.0;
        const Vec3 level = centre + frame.axis * offset;
        for (int k = 0; k < 36; ++k) {
            const Vec3 d = frame.around((static_cast<double>(k) / 36.0) * 2.0 * std::numbers::pi);
            for (double s = kStep; s <= 4.0 + kTolerance; s += kStep) {
                const Vec3 q = level + d * (frame.radius + s);
                if (!probe.inBox(q))
                    break;
                if (probe.density(q) > kDenseDensity) {
                    if (!findings.gapMM || s < *findings.gapMM)
                        findings.gapMM = s;
                    break;
                }
            }
        }
    }
    return findings;
}

/// The thinnest wall confirmed by a neighbouring sample within 0.3 mm.
std::optional<double> thinnestWall(const std::vector<double>& walls, const std::vector<SurfaceSample>& samples,
                                   const ImplantFrame& frame, bool excludeApexZone)
{
    if (samples.size() <= static_cast<std::size_t>(kSamplesPerRow))
        return std::nullopt;
    const int rowCount = static_cast<int>((samples.size() - 1) / kSamplesPerRow);
    const auto wallAt = [&](int row, int column) {
        if (row < 0 || row >= rowCount)
            return kNaN;
        // Rows are closed rings, so column -1 means 23 and column 24 means 0.
        const int wrapped = ((column % kSamplesPerRow) + kSamplesPerRow) % kSamplesPerRow;
        const std::size_t index = 1 + static_cast<std::size_t>(row * kSamplesPerRow + wrapped);
        // With the apex in or near air, bone in the lowest 3 mm is left out, as the apex warning
        // already covers that region.
        if (excludeApexZone && (samples[index].point - frame.tip).dot(frame.axis) < 3.0)
            return kNaN;
        return walls[index];
    };
    std::optional<double> thinnest;
    for (int row = 0; row < rowCount; ++row) {
        for (int column = 0; column < kSamplesPerRow; ++column) {
            const double own = wallAt(row, column);
            if (std::isnan(own))
                continue;
            const std::array<double, 4> neighbours{wallAt(row, column - 1), wallAt(row, column + 1),
                                                   wallAt(row - 1, column), wallAt(row + 1, column)};
            // A lone thin reading is not trusted: 0.4 mm beside 0.9 and 1.2 is dropped because
            // neither is within 0.7, while a neighbour of 0.6 confirms it.
            const bool confirmed =
                std::any_of(neighbours.begin(), neighbours.end(), [&](double n) { return n <= own + 0.3; });
            if (confirmed && (!thinnest || own < *thinnest))
                thinnest = own;
        }
    }
    return thinnest;
}

std::string cavityApexText(const std::optional<Cavity>& cavity)
{
    if (!cavity)
        return "Апекс модели в воздухе (пазуха / дно)";
    return *cavity == Cavity::sinus ? "Апекс модели в пазухе" : "Апекс модели в полости носа";
}

// Appends in the order calibration, apex, exit, neighbour, wall. The first entry is the lead that
// leadWarningRestsOnModel examines, so reordering changes its answer.
void addFindings(ImplantSiteAnalysis& analysis, bool calibrated, bool atImageEdge, bool contact)
{
    const auto raise = [&](int level) { analysis.severity = std::max(analysis.severity, level); };
    auto& warnings = analysis.warnings;
    if (!calibrated) {
        warnings.emplace_back("Плотность этого КТ не в единицах HU — проверка ложа по плотности недостоверна, "
                              "оцените визуально");
        raise(1);
    }
    if (analysis.apexInAir) {
        warnings.push_back(cavityApexText(analysis.floorCavity));
        raise(2);
    } else if (analysis.apexToAirMM && *analysis.apexToAirMM < 2.0) {
        const std::string value = ImplantSiteAnalysis::tenthText(*analysis.apexToAirMM);
        warnings.push_back(analysis.floorCavity
                               ? ImplantSiteAnalysis::floorProximityText(*analysis.floorCavity, value)
                               : "Близко к пазухе/дну: " + value + " мм");
        raise(1);
    } else if (atImageEdge) {
        warnings.emplace_back("Апекс модели у края снимка — дно за ним не проверено");
        raise(1);
    }
    // Rounds up so the depth is not understated: 0.42 becomes 0.5 and is reported. The 1e-6 keeps
    // rounding noise from lifting an exact 0.4 to 0.5.
    const double exit = std::ceil(analysis.exitDepthMM * 10.0 - 1e-6) / 10.0;
    if (exit >= 0.5) {
        warnings.push_back(analysis.exitDepthMM >= 5.0 ? std::string("Выходит из кости больше чем на 5 мм")
                                                        : "Выходит из кости на " + formatted("%.1f", exit) + " мм");
        raise(exit >= 1.0 ? 2 : 1);
    }
    const std::string toothName =
        analysis.adjacentToothFDI ? "зуба " + std::to_string(*analysis.adjacentToothFDI) : std::string("соседнего");
    if (contact) {
        warnings.push_back(analysis.adjacentToothFDI ? "Контакт с корнем " + toothName
                                                     : std::string("Контакт с корнем соседнего зуба"));
        raise(2);
    } else if (analysis.adjacentToothMM) {
        const double gap = *analysis.adjacentToothMM;
        const std::string value = ImplantSiteAnalysis::tenthText(gap);
        if (gap < 1.0) {
            warnings.push_back("Вплотную к корню " + toothName + ": " + value + " мм");
            raise(2);
        } else if (gap < 2.0) {
            warnings.push_back("Близко к корню " + toothName + ": " + value + " мм");
            raise(1);
        }
    }
    // Silent once an exit is reported. The wall is rounded down, opposite to the exit, so 0.98
    // reads 0.9 and warns while 1.0 does not.
    if (analysis.thinnestWallMM && exit < 0.5) {
        const double wall = std::floor(*analysis.thinnestWallMM * 10.0 + 1e-6) / 10.0;
        if (wall < 1.0) {
            warnings.push_back("Тонкая стенка кости: " + formatted("%.1f", wall) + " мм");
            raise(wall < 0.5 ? 2 : 1);
        }
    }
}

bool startsWithLabel(const std::string& text, const std::string& prefix)
{
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0 &&
           text[prefix.size()] == ':';
}

} // namespace

bool looksLikeHounsfield(const volume::Volume& volume)
{
    return volume.densityIsHU();
}

ImplantSiteAnalysis ImplantSiteAnalysis::evaluateSite(const DentalImplant& implant, const volume::Volume& volume,
                                                      const Context& context)
{
    // Not value_or: its argument, a pass over the volume, would be computed every time.
    const bool calibrated = context.isCalibrated ? *context.isCalibrated : looksLikeHounsfield(volume);
    const SiteProbe probe(volume, context, calibrated);
    const ImplantFrame frame(implant);
    const std::vector<SurfaceSample> samples = surfaceSamples(frame);

    ImplantSiteAnalysis analysis;
    std::vector<double> walls(samples.size(), kNaN);
    int total = 0;
    int dense = 0;
    int decidedByModel = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const SurfaceSample& sample = samples[i];
        if (!probe.inBox(sample.point))
            continue;
        ++total;
        const double rho = probe.density(sample.point);
        if (rho > kDenseDensity)
            ++dense;
        const std::optional<bool> byModel = probe.modelBone(sample.point, rho);
        if (byModel)
            ++decidedByModel;
        if (!byModel.value_or(rho >= kBoneDensity)) {
            // exitDepth is capped at 5, so once that is reached no sample can raise the result and
            // the costly search is skipped.
            if (analysis.exitDepthMM < 5.0)
                analysis.exitDepthMM = std::max(analysis.exitDepthMM, exitDepth(probe, sample.point));
            continue;
        }
        // Accepts normals more than 60 degrees from the axis: the cylinder and the upper cap, but
        // not the tip, whose ray would run out past the apex.
        if (std::abs(sample.normal.dot(frame.axis)) < 0.5)
            walls[i] = wallThickness(probe, sample);
    }

    const ApexFindings apex = examineApex(probe, frame);
    analysis.apexInAir = apex.inAir;
    analysis.apexToAirMM = apex.toAirMM;
    analysis.floorCavity = apex.cavity;
    const bool excludeApexZone = apex.inAir || (apex.toAirMM && *apex.toAirMM < 2.0);

    const NeighbourFindings neighbours = examineNeighbours(probe, frame, implant, context.rootMap, total, dense);
    analysis.adjacentToothMM = neighbours.gapMM;
    analysis.adjacentToothFDI = neighbours.fdi;
    analysis.thinnestWallMM = thinnestWall(walls, samples, frame, excludeApexZone);
    // The model must have decided at least half of the samples inside the volume: 241 of 481, not
    // 240. Without the first test, zero samples would pass as 0 >= 0.
    analysis.boneByModel = total >= 1 && 2 * decidedByModel >= total;
    addFindings(analysis, calibrated, apex.atImageEdge, neighbours.contact);
    return analysis;
}

bool ImplantSiteAnalysis::leadWarningRestsOnModel() const
{
    // The tests below compare with the texts of addFindings, so wording must change in both
    // places. The text for an empty list matches none of them, nor does the calibration warning,
    // and both end in false.
    const std::string lead = warnings.empty() ? std::string("Окружение модели: есть замечания") : warnings.front();
    if (adjacentToothFDI && lead.find("зуб") != std::string::npos)
        return true;
    if (boneByModel && (lead.starts_with("Тонкая стенка кости") || lead.starts_with("Выходит из кости")))
        return true;
    if (!floorCavity)
        return false;
    if (*floorCavity == Cavity::sinus)
        return lead == "Апекс модели в пазухе" || startsWithLabel(lead, "Близко к дну пазухи");
    return lead == "Апекс модели в полости носа" || startsWithLabel(lead, "Близко к дну носа");
}

std::string ImplantSiteAnalysis::floorProximityText(Cavity cavity, const std::string& valueText)
{
    return std::string(cavity == Cavity::sinus ? "Близко к дну пазухи" : "Близко к дну носа") + ": " + valueText +
           " мм";
}

// Cuts instead of rounding, so a value under a limit is not shown as reaching it: 1.97 gives 1.9,
// not 2.0.
std::string ImplantSiteAnalysis::tenthText(double value) { return formatted("%.1f", std::floor(value * 10.0) / 10.0); }

} // namespace quor::planning
