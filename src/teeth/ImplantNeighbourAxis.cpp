// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/ImplantNeighbourAxis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quor::teeth::ImplantNeighbourAxis {

namespace {

// Proposes an implant direction by averaging the axes of one or two neighbouring teeth. In compute
// the nearest frame chooses the jaw, the frames of that jaw are filtered by axis quality and
// sideways distance, and the sorted survivors supply the nearest tooth and a partner across the
// implant. The numbers of the teeth used go into the result, in the list form statusText takes.
bool isUpperJaw(int fdi)
{
    return fdi >= 10 && fdi <= 29;
}

/// Whether the tooth's axis line is within the largest usable tilt of the unit `up`
/// (either sign: the teeth's own axes point crown- or root-wards).
bool nearVertical(const core::Vec3& axis, const core::Vec3& up)
{
    const double length = axis.length();
    if (!(length > 1e-9))
        return false;
    // The absolute value ignores which way the axis points. The limit is cos 30°, about 0.866, so
    // a 40° tilt with 0.766 is rejected.
    const double cosine = std::abs(axis.dot(up)) / length;
    return cosine >= std::cos(kMaxAxisTiltDegrees * std::numbers::pi / 180.0);
}

// Points into the caller's frames, so it must not outlive them. The offset runs from the implant
// to the tooth at right angles to up.
struct NeighbourCandidate {
    const ToothFrame* frame;
    core::Vec3 offset;
    double distance;
};

} // namespace

std::optional<Result> compute(const std::vector<ToothFrame>& frames, const core::Vec3& centre,
                              const core::Vec3& up)
{
    if (frames.empty() || !(up.length() > 1e-9))
        return std::nullopt;
    // Frames without a usable axis take part here too, so such a tooth can still decide the jaw.
    const ToothFrame* nearest = &frames.front();
    for (const ToothFrame& frame : frames)
        if (core::distance(frame.center, centre) < core::distance(nearest->center, centre))
            nearest = &frame;
    const bool upper = isUpperJaw(nearest->fdi);
    const core::Vec3 u = up / up.length();
    std::vector<NeighbourCandidate> kept;
    for (const ToothFrame& frame : frames) {
        if (!frame.axisFromShape || isUpperJaw(frame.fdi) != upper || !nearVertical(frame.axis, u))
            continue;
        const core::Vec3 w = frame.center - centre;
        // Removing the part along up leaves a height difference out of the 20 mm limit.
        const core::Vec3 o = w - u * u.dot(w);
        if (o.length() <= 20.0)
            kept.push_back({&frame, o, o.length()});
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const NeighbourCandidate& a, const NeighbourCandidate& b) { return a.distance < b.distance; });
    if (kept.empty())
        return std::nullopt;
    std::vector<const ToothFrame*> teeth{kept.front().frame};
    // A negative dot product means the opposite side: against an offset of (8, 0, 0), (9, 1, 0)
    // gives 72 and is passed over, while (-10, 0, 0) gives -80 and joins. Without such a tooth the
    // nearest one is used alone.
    for (std::size_t i = 1; i < kept.size(); ++i)
        if (kept.front().offset.dot(kept[i].offset) < 0) {
            teeth.push_back(kept[i].frame);
            break;
        }
    core::Vec3 sum;
    // Unit vectors give both teeth equal weight; nearVertical has already excluded axes of
    // near-zero length.
    for (const ToothFrame* tooth : teeth)
        sum += tooth->axis / tooth->axis.length();
    const double len = sum.length();
    // Exactly opposite axes cancel out and leave no direction to return.
    if (!(len > 1e-9))
        return std::nullopt;
    Result result{sum / len, {}};
    for (const ToothFrame* tooth : teeth)
        result.fdis.push_back(tooth->fdi);
    std::sort(result.fdis.begin(), result.fdis.end());
    return result;
}

std::string statusText(const std::vector<int>& fdis, std::string_view undoHint)
{
    std::string teeth;
    if (fdis.size() == 1) {
        teeth = "зуба " + std::to_string(fdis.front());
    } else {
        teeth = "зубов ";
        for (std::size_t i = 0; i < fdis.size(); ++i)
            teeth += (i ? " и " : "") + std::to_string(fdis[i]);
    }
    return "Наклон по оси " + teeth + " (AI). Вернуть прямо — " + std::string(undoHint);
}

} // namespace quor::teeth::ImplantNeighbourAxis
