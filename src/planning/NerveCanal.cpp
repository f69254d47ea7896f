// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/NerveCanal.h"

#include "planning/JsonFields.h"

#include <algorithm>
#include <cmath>

namespace quor::planning {

using detail::Json;

// Derives a smooth centre line from a canal's control points and converts the canal to and from
// its stored JSON. Writing refuses the whole canal on one non-finite number. Reading fails on a
// bad id, side or points, but fills in defaults for the remaining fields.
std::optional<NerveCanal::Side> NerveCanal::sideFromName(std::string_view name)
{
    if (name == "left")
        return Side::left;
    if (name == "right")
        return Side::right;
    return std::nullopt;
}

std::string_view NerveCanal::sideTitle(Side side)
{
    return side == Side::left ? "Левый" : "Правый";
}

std::vector<core::Vec3> NerveCanal::smoothedPoints(int samplesPerSpan) const
{
    std::vector<core::Vec3> kept;
    // The distance is taken to the last kept point, not to the previous one: of points 0.06 mm
    // apart on a line, the second is dropped and the third, at 0.12 mm, is kept.
    for (const core::Vec3& p : pointsMM)
        if (kept.empty() || core::distance(p, kept.back()) >= 0.1)
            kept.push_back(p);
    // At least one step per span, since the sampling below divides by `k`.
    const int k = std::max(samplesPerSpan, 1);
    if (kept.size() < 2)
        return kept;
    std::vector<core::Vec3> out;
    if (kept.size() == 2) {
        for (int i = 0; i <= k; ++i)
            out.push_back(kept[0] + (kept[1] - kept[0]) * (static_cast<double>(i) / k));
        return out;
    }
    const std::size_t m = kept.size();
    // Mirrored outer neighbours give the end spans the four points the spline needs: kept points
    // at 0 and 5 put `first` at -5.
    const core::Vec3 first = kept[0] * 2.0 - kept[1];
    const core::Vec3 last = kept[m - 1] * 2.0 - kept[m - 2];
    out.reserve(1 + static_cast<std::size_t>(k) * (m - 1));
    out.push_back(kept[0]);
    for (std::size_t i = 0; i + 1 < m; ++i) {
        const core::Vec3 a = i == 0 ? first : kept[i - 1];
        const core::Vec3 b = kept[i];
        const core::Vec3 c = kept[i + 1];
        const core::Vec3 d = i + 2 < m ? kept[i + 2] : last;
        // Starts at 1 because t = 0 is the end of the span before, already in the list. Four kept
        // points with k = 14 give 1 + 14 x 3 = 43 samples.
        for (int j = 1; j <= k; ++j) {
            const double t = static_cast<double>(j) / k;
            // At t = 0 this is `b` and at t = 1 it is `c`, so the curve passes through every kept
            // point.
            out.push_back((b * 2.0 + (c - a) * t + (a * 2.0 - b * 5.0 + c * 4.0 - d) * (t * t) +
                           (b * 3.0 - a - c * 3.0 + d) * (t * t * t)) *
                          0.5);
        }
    }
    return out;
}

std::expected<Json, AnnotationError> canalToJson(const NerveCanal& canal)
{
    Json points = Json::array();
    for (const core::Vec3& p : canal.pointsMM) {
        // JSON has no NaN or infinity; the library would write them as null.
        if (!p.isFinite())
            return std::unexpected(AnnotationError{AnnotationError::Kind::notFinite, "points"});
        points.push_back(detail::vecJson(p));
    }
    if (!std::isfinite(canal.tubeRadiusMM) || !std::isfinite(canal.safetyMarginMM))
        return std::unexpected(AnnotationError{AnnotationError::Kind::notFinite, "canal"});
    return Json{{"id", canal.id.toString()},
                {"side", NerveCanal::sideName(canal.side)},
                {"points", std::move(points)},
                {"tubeRadiusMM", canal.tubeRadiusMM},
                {"safetyMarginMM", canal.safetyMarginMM},
                {"isFinalized", canal.isFinalized}};
}

std::expected<NerveCanal, AnnotationError> canalFromJson(const Json& value)
{
    if (!value.is_object())
        return std::unexpected(detail::decodeError("canal"));
    NerveCanal canal;
    const auto id = detail::requiredUuid(value, "id");
    if (!id)
        return std::unexpected(id.error());
    canal.id = *id;
    const auto sideText = detail::requiredString(value, "side");
    if (!sideText)
        return std::unexpected(sideText.error());
    const auto side = NerveCanal::sideFromName(*sideText);
    if (!side)
        return std::unexpected(detail::decodeError("side"));
    canal.side = *side;
    const auto points = detail::requiredField(value, "points");
    if (!points)
        return std::unexpected(points.error());
    if (!(*points)->is_array())
        return std::unexpected(detail::decodeError("points"));
    for (const Json& inner : **points) {
        const auto n = detail::numbers(inner, "points");
        if (!n)
            return std::unexpected(n.error());
        // Numbers after the third are ignored.
        if (n->size() >= 3)
            canal.pointsMM.push_back({(*n)[0], (*n)[1], (*n)[2]});
    }
    const Json* radius = detail::optionalField(value, "tubeRadiusMM");
    // The type is tested first because `get<double>` throws on a string.
    canal.tubeRadiusMM = radius && radius->is_number() ? radius->get<double>() : 1.5;
    const Json* margin = detail::optionalField(value, "safetyMarginMM");
    canal.safetyMarginMM = margin && margin->is_number() ? margin->get<double>() : 2.0;
    const Json* finalized = detail::optionalField(value, "isFinalized");
    canal.isFinalized = finalized && finalized->is_boolean() && finalized->get<bool>();
    return canal;
}

} // namespace quor::planning
