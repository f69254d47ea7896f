// SPDX-License-Identifier: LicenseRef-Quor
#include "ortho/OrthodonticMeasurements.h"

#include <algorithm>
#include <cmath>

namespace quor::ortho {

using core::Float3;

namespace {

// Resolves a landmark's model by id, moves the stored point through that model's transform and
// measures there, so points on different models are never compared. Failure travels as an empty
// optional: an absent landmark, an id not in the span or a length that is not positive and finite
// ends the computation. spaceAnalysis and archDimensions combine these lengths and record what was
// absent beside the values. The pointer findModel returns leads into the caller's span and is null
// for an unknown id.
const scans::LoadedScanModel* findModel(const core::Uuid& id, LoadedModels models)
{
    const auto it = std::ranges::find(models, id, &scans::LoadedScanModel::id);
    return it == models.end() ? nullptr : &*it;
}

Float3 mapped(const OrthodonticLandmark& l, const scans::LoadedScanModel& model)
{
    return scans::transformPoint(Float3{l.x, l.y, l.z}, model.transform);
}

// Kept in this order so results match the stored values of other workstations to the bit.
float squaredLength(Float3 v)
{
    return (v.x * v.x + v.y * v.y) + v.z * v.z;
}

/// The distance when it is positive and finite.
std::optional<double> positiveDistance(Float3 a, Float3 b)
{
    // The negated comparison rejects NaN as well as coinciding points, and isfinite rejects a
    // square that overflowed float. For offsets (3, 4, 0), d2 is 25 and the result is 5.
    const float d2 = squaredLength(a - b);
    const double d = static_cast<double>(std::sqrt(d2));
    if (!(d2 > 0.0f) || !std::isfinite(d))
        return std::nullopt;
    return d;
}

} // namespace

const std::array<std::int64_t, 10>& spaceAnalysisTeeth(OrthodonticJaw jaw)
{
    static const std::array<std::int64_t, 10> upper{15, 14, 13, 12, 11, 21, 22, 23, 24, 25};
    static const std::array<std::int64_t, 10> lower{45, 44, 43, 42, 41, 31, 32, 33, 34, 35};
    return jaw == OrthodonticJaw::upper ? upper : lower;
}

namespace OrthodonticMeasurements {

std::optional<double> widthMM(const OrthodonticToothMeasurement& tooth, LoadedModels models)
{
    if (!tooth.isComplete())
        return std::nullopt;
    return landmarkDistanceMM(tooth.mesial, tooth.distal, models);
}

std::optional<double> pathLengthMM(std::span<const OrthodonticLandmark> points, LoadedModels models)
{
    if (points.size() < 2)
        return std::nullopt;
    const core::Uuid& id = points.front().modelID;
    // The model is looked up once, from the first point, so a single point from another model
    // voids the whole path instead of being measured under the wrong transform.
    if (!std::ranges::all_of(points, [&](const OrthodonticLandmark& l) { return l.modelID == id; }))
        return std::nullopt;
    const scans::LoadedScanModel* model = findModel(id, models);
    if (!model)
        return std::nullopt;
    double sum = 0.0;
    Float3 previous = mapped(points.front(), *model);
    for (const OrthodonticLandmark& l : points.subspan(1)) {
        const Float3 next = mapped(l, *model);
        // Repeated points add 0 and do not void the path; only a path with no length at all is
        // rejected below.
        sum += static_cast<double>(std::sqrt(squaredLength(next - previous)));
        previous = next;
    }
    if (!(sum > 0.0) || !std::isfinite(sum))
        return std::nullopt;
    return sum;
}

std::optional<double> landmarkDistanceMM(const std::optional<OrthodonticLandmark>& a,
                                         const std::optional<OrthodonticLandmark>& b, LoadedModels models)
{
    if (!a || !b || a->modelID != b->modelID)
        return std::nullopt;
    const scans::LoadedScanModel* model = findModel(a->modelID, models);
    if (!model)
        return std::nullopt;
    return positiveDistance(mapped(*a, *model), mapped(*b, *model));
}

std::optional<double> pointToLineDistanceMM(const std::optional<OrthodonticLandmark>& p,
                                            const std::optional<OrthodonticLandmark>& q,
                                            const std::optional<OrthodonticLandmark>& r, LoadedModels models)
{
    if (!p || !q || !r || q->modelID != p->modelID || r->modelID != p->modelID)
        return std::nullopt;
    const scans::LoadedScanModel* model = findModel(p->modelID, models);
    if (!model)
        return std::nullopt;
    const Float3 mp = mapped(*p, *model), mq = mapped(*q, *model), mr = mapped(*r, *model);
    const Float3 u = mr - mq;
    const float length = std::sqrt(squaredLength(u));
    // Q and R at the same place define no line, and the division below would be by zero.
    if (!(length > 0.0f) || !std::isfinite(length))
        return std::nullopt;
    const Float3 v = mp - mq;
    // The length of v × u is the area of the parallelogram they span, so dividing it by the length
    // of u leaves P's height over the line. With Q (0, 0, 0), R (4, 0, 0) and P (1, 3, 0), c is
    // (0, 0, -12) and the distance is 12 / 4 = 3.
    const Float3 c{v.y * u.z - v.z * u.y, v.z * u.x - v.x * u.z, v.x * u.y - v.y * u.x};
    const float distance = std::sqrt(squaredLength(c)) / length;
    if (!(distance > 0.0f) || !std::isfinite(distance))
        return std::nullopt;
    return static_cast<double>(distance);
}

OrthodonticSpaceAnalysisResult spaceAnalysis(const OrthodonticModelAnalysis& a, OrthodonticJaw jaw, LoadedModels models)
{
    OrthodonticSpaceAnalysisResult result{jaw, std::nullopt, std::nullopt, std::nullopt, {}};
    double required = 0.0;
    // The loop goes on after a tooth without a width so that missingTeeth names them all; the
    // partial sum is then dropped.
    for (const std::int64_t fdi : spaceAnalysisTeeth(jaw)) {
        if (const auto width = widthMM(a.measurement(fdi), models))
            required += *width;
        else
            result.missingTeeth.push_back(fdi);
    }
    if (result.missingTeeth.empty())
        result.requiredMM = required;
    const scans::OrthodonticArchMeasurement arch = a.arch(jaw);
    // An unfinished path gives no available space, even when its points could already be measured.
    if (arch.isSpacePathComplete)
        result.availableMM = pathLengthMM(arch.spacePath, models);
    if (result.availableMM && result.requiredMM)
        result.discrepancyMM = *result.availableMM - *result.requiredMM;
    return result;
}

OrthodonticArchDimensionsResult archDimensions(const OrthodonticModelAnalysis& a, OrthodonticJaw jaw,
                                               LoadedModels models)
{
    const scans::OrthodonticArchMeasurement arch = a.arch(jaw);
    OrthodonticArchDimensionsResult result{jaw, std::nullopt, std::nullopt, std::nullopt, {}};
    // Only unplaced landmarks are listed, so a dimension can be absent while this list is empty,
    // for example when the landmarks' model is not loaded.
    for (const auto kind : scans::orthodonticArchLandmarkKinds)
        if (!arch.landmark(kind))
            result.missingLandmarks.push_back(kind);
    result.intercanineWidthMM = landmarkDistanceMM(arch.rightCanine, arch.leftCanine, models);
    result.intermolarWidthMM = landmarkDistanceMM(arch.rightFirstMolar, arch.leftFirstMolar, models);
    result.archDepthMM = pointToLineDistanceMM(arch.incisorMidpoint, arch.rightFirstMolar, arch.leftFirstMolar, models);
    return result;
}

} // namespace OrthodonticMeasurements

} // namespace quor::ortho
