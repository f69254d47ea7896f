// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/OrtoCephToothContours.h"

#include <algorithm>
#include <cmath>

namespace quor::ceph::OrtoCephToothContours {
namespace {

using MM = std::map<CephLandmark, Vec2>;
using L = CephLandmark;

// Lays fixed tooth shapes over the traced landmarks. `contours` turns unit points into
// millimetres, finds the forward direction and passes it to the incisor builder and to the
// occlusal direction, which in turn orients the molars. Each builder places its template polygon,
// has it smoothed and returns millimetre points, which are divided back into unit coordinates at
// the end. A missing landmark costs only the tooth that needs it, while a missing forward
// direction leaves no contours at all. Nothing is kept between calls except the constant
// templates.
constexpr double kZero = 0.000000001;

std::optional<Vec2> find(const MM& mm, L landmark)
{
    const auto it = mm.find(landmark);
    return it == mm.end() ? std::nullopt : std::optional(it->second);
}

std::optional<Vec2> unitOf(Vec2 v)
{
    const double length = v.length();
    // Written as a negation so that a NaN length is refused too.
    if (!(length > kZero))
        return std::nullopt;
    return v / length;
}

// What differs between the two molars. The grips are in the outline's own millimetre coordinates,
// and `rootSign` is 1 when the roots point towards the skull and -1 when they point away from it.
struct MolarSpec {
    Tooth tooth;
    L landmark;
    const std::vector<Vec2>& (*outline)();
    double rootSign;
    Vec2 rotateGrip;
    Vec2 sizeGrip;
};

std::optional<Adjustment> adjustmentOf(const OrtoCephToothAdjustments& adjustments, Tooth tooth)
{
    const auto it = adjustments.find(tooth);
    return it == adjustments.end() ? std::nullopt : std::optional(it->second);
}

std::optional<Contour> incisor(Tooth tooth, L edgeLandmark, L apexLandmark, const IncisorTemplate& shape, const MM& mm,
                               Vec2 forward, const std::optional<Adjustment>& adjustment)
{
    const auto edge = find(mm, edgeLandmark), apex = find(mm, apexLandmark);
    if (!edge || !apex)
        return std::nullopt;
    const double length = (*apex - *edge).length();
    // An edge and apex 3 mm apart or less, or at a NaN distance, give no tooth; this also keeps
    // the division below away from zero.
    if (!(length > 3.0))
        return std::nullopt;
    const Vec2 u = (*apex - *edge) / length;
    // Of the two normals to the axis, takes the one facing forward, so positive template y is the
    // lip side. With forward (1, 0) and the apex straight up, u is (0, -1), the cross product is 1
    // and n is (1, 0).
    const Vec2 n = u.x * forward.y - u.y * forward.x >= 0 ? Vec2{-u.y, u.x} : Vec2{u.y, -u.x};
    // Caps the scale so that the crown takes at most half the tooth. With a crown of 10.5 mm and a
    // length of 18 mm the cap is 18 / 21 = 0.857, so crown and root get 9 mm each; at 24 mm the
    // cap is 1.14 and a scale of 1 stands.
    const double s = std::min(effectiveScale(adjustment), length / (2.0 * shape.crownLength));
    const double crown = s * shape.crownLength;
    const double root = length - crown;
    const auto crownPoint = [&](Vec2 p) { return *edge + u * (s * p.x) + n * (s * p.y); };
    // Along the axis, root points stretch over what the crown leaves, and only their width follows
    // the scale. The outline therefore ends on the apex landmark at any scale.
    const auto rootPoint = [&](Vec2 p) { return *edge + u * (crown + root * p.x) + n * (s * p.y); };

    // The ring runs from the edge down the lip side to the apex and back up the other side. The
    // template lists are stored in that order, and changing it would make the outline cross
    // itself.
    std::vector<Vec2> polygon{*edge};
    for (const Vec2 p : shape.crownLabial)
        polygon.push_back(crownPoint(p));
    for (const Vec2 p : shape.rootLabial)
        polygon.push_back(rootPoint(p));
    polygon.push_back(*apex);
    for (const Vec2 p : shape.rootLingual)
        polygon.push_back(rootPoint(p));
    for (const Vec2 p : shape.crownLingual)
        polygon.push_back(crownPoint(p));

    // The most labial crown point carries the size grip (the first on a tie).
    const auto labial = std::ranges::max_element(shape.crownLabial, [](Vec2 a, Vec2 b) { return a.y < b.y; });
    // The rotate grip is the apex itself, which is why turning an incisor moves a landmark and not
    // a stored angle.
    return Contour{tooth, smoothClosed(polygon), *edge, *apex, crownPoint(*labial), std::atan2(u.y, u.x)};
}

std::optional<Contour> molar(const MolarSpec& spec, const MM& mm, Vec2 occlusal,
                             const std::optional<Adjustment>& adjustment)
{
    const auto origin = find(mm, spec.landmark);
    if (!origin)
        return std::nullopt;
    // The occlusal direction points forward, so its opposite is distal. A stored angle replaces it
    // entirely, and the molar then no longer follows the other landmarks in this respect.
    const Vec2 d = adjustment && adjustment->distalAngle
                       ? Vec2{std::cos(*adjustment->distalAngle), std::sin(*adjustment->distalAngle)}
                       : -occlusal;
    const Vec2 w = cranialNormal(mm, d) * spec.rootSign;
    const double s = effectiveScale(adjustment);
    // Scaling is about the landmark, which is the outline's point (0, 0), so it stays in place at
    // every scale.
    const auto place = [&](Vec2 p) { return *origin + (d * p.x + w * p.y) * s; };
    std::vector<Vec2> polygon;
    for (const Vec2 p : spec.outline())
        polygon.push_back(place(p));
    return Contour{spec.tooth, smoothClosed(polygon), *origin, place(spec.rotateGrip), place(spec.sizeGrip),
                   std::atan2(d.y, d.x)};
}

// Both sizes must be positive, which `contours` checks first. The angle is left as it is, because
// unit axes of different lengths would distort it.
Contour toUnit(Contour contour, double widthMM, double heightMM)
{
    const auto unit = [&](Vec2 p) { return Vec2{p.x / widthMM, p.y / heightMM}; };
    for (Vec2& p : contour.outline)
        p = unit(p);
    contour.pivot = unit(contour.pivot);
    contour.rotateHandle = unit(contour.rotateHandle);
    contour.sizeHandle = unit(contour.sizeHandle);
    return contour;
}

} // namespace

const IncisorTemplate& IncisorTemplate::upper()
{
    // Built once, on the first call, so the returned reference stays valid. The last lip-side
    // crown point lies at x = `crownLength`, where the root part takes over.
    static const IncisorTemplate shape{
        10.5,
        {{0.3, 0.35}, {1, 0.7}, {2.5, 1.35}, {4.5, 2.2}, {6.5, 2.9}, {8.5, 3.3}, {10.5, 3}},
        {{0.2, 2.7}, {0.4, 2.2}, {0.6, 1.6}, {0.8, 0.9}, {0.93, 0.4}},
        {{0.93, -0.4}, {0.8, -0.85}, {0.6, -1.5}, {0.4, -2.1}, {0.2, -2.6}},
        {{10.5, -3}, {8.5, -3.6}, {6.5, -2.9}, {4.5, -1.75}, {2.5, -1.05}, {1, -0.55}, {0.3, -0.35}}};
    return shape;
}

const IncisorTemplate& IncisorTemplate::lower()
{
    static const IncisorTemplate shape{
        9.0,
        {{0.3, 0.3}, {1, 0.6}, {2.5, 1.2}, {4.5, 2}, {6.5, 2.6}, {8, 2.9}, {9, 2.75}},
        {{0.2, 2.65}, {0.4, 2.35}, {0.6, 1.85}, {0.8, 1.1}, {0.93, 0.45}},
        {{0.93, -0.4}, {0.8, -1}, {0.6, -1.75}, {0.4, -2.25}, {0.2, -2.55}},
        {{9, -2.65}, {8, -2.9}, {6.5, -2.5}, {4.5, -1.6}, {2.5, -0.95}, {1, -0.5}, {0.3, -0.3}}};
    return shape;
}

const std::vector<Vec2>& upperMolarOutline()
{
    // A ring that starts at the landmark and does not repeat it at the end, because `smoothClosed`
    // closes it.
    static const std::vector<Vec2> outline{
        {0, 0},       {2.5, 1.3},  {5, 0.3},   {6.9, 1.6},  {7.5, 3.6},   {6.7, 6.6},   {7.1, 10},    {7.2, 14},
        {6.7, 17.4},  {5.7, 17.6}, {5.3, 13.5}, {4.6, 10.4}, {3, 9.3},     {2.4, 11.2},  {2, 15},      {1.5, 18.4},
        {0.6, 19},    {-0.4, 18.4}, {-0.9, 14.5}, {-1.4, 10}, {-1.8, 6.6}, {-2.6, 3.4}, {-2.1, 1.2}};
    return outline;
}

const std::vector<Vec2>& lowerMolarOutline()
{
    static const std::vector<Vec2> outline{
        {0, 0},      {2.2, 1.2},  {4.5, 0.2},  {6.4, 1.3},  {8, 0.9},     {8.8, 2.1},   {9, 3.6},
        {8, 7.5},    {8.3, 11},   {8.2, 16},   {7.6, 20.3}, {6.4, 20.4},  {6.2, 15.5},  {5.4, 11.6},
        {3.6, 10.4}, {2.6, 11.6}, {2, 16},     {1.6, 20.4}, {0.6, 21},    {-0.6, 20.3}, {-1, 15.5},
        {-1.4, 11},  {-1.6, 7.5}, {-2.4, 3.2}, {-1.9, 1.1}};
    return outline;
}

double effectiveScale(const std::optional<Adjustment>& adjustment)
{
    // The finiteness test has to come first, since clamping cannot bring a NaN into range.
    if (!adjustment || !std::isfinite(adjustment->scale))
        return 1.0;
    return std::clamp(adjustment->scale, 0.6, 1.5);
}

std::optional<Vec2> forwardDirection(const MM& mm)
{
    const auto ans = find(mm, L::ANS), pns = find(mm, L::PNS);
    // Two points in the same place give no direction, and the search then goes on to S and N.
    if (ans && pns)
        if (const auto f = unitOf(*ans - *pns))
            return f;
    const auto n = find(mm, L::N), s = find(mm, L::S);
    if (n && s)
        return unitOf(*n - *s);
    return std::nullopt;
}

std::optional<Vec2> meanOfPresent(const MM& mm, L a, L b)
{
    const auto pa = find(mm, a), pb = find(mm, b);
    if (pa && pb)
        return (*pa + *pb) * 0.5;
    // With only one of the two present that one stands for the mean; with neither the result is
    // none.
    return pa ? pa : pb;
}

std::optional<Vec2> occlusalDirection(const MM& mm, Vec2 forward)
{
    const auto m1 = meanOfPresent(mm, L::U6, L::L6);
    if (!m1)
        return std::nullopt;
    // U4 and L4 count only as a pair, but a single incisor edge is enough for the fallback.
    const auto m2 = mm.contains(L::U4) && mm.contains(L::L4) ? meanOfPresent(mm, L::U4, L::L4)
                                                              : meanOfPresent(mm, L::U1E, L::L1E);
    // Both are unit vectors, so 0.3 admits directions within about 72 degrees of forward. Anything
    // further off, as from misplaced points, gives way to forward itself.
    if (m2)
        if (const auto direction = unitOf(*m2 - *m1); direction && direction->dot(forward) > 0.3)
            return direction;
    return forward;
}

Vec2 cranialNormal(const MM& mm, Vec2 direction)
{
    std::optional<Vec2> anchor;
    // The order is a preference: the first landmark present decides which way the skull lies.
    for (const L landmark : {L::N, L::ANS, L::PNS, L::S})
        if ((anchor = find(mm, landmark)))
            break;
    const auto reference = mm.contains(L::U6) ? find(mm, L::U6) : find(mm, L::L6);
    // Without an anchor or a molar, straight up the image is assumed. For direction (-1, 0) the
    // first normal is then (0, -1), its dot product is 1 and it is taken.
    const Vec2 v = anchor && reference ? *anchor - *reference : Vec2{0, -1};
    const Vec2 first{-direction.y, direction.x};
    // On a tie (both dot products zero) the second normal is taken.
    return first.dot(v) > 0 ? first : Vec2{direction.y, -direction.x};
}

std::vector<Vec2> smoothClosed(const std::vector<Vec2>& polygon)
{
    const std::size_t k = polygon.size();
    if (k <= 2)
        return polygon;
    std::vector<Vec2> out;
    out.reserve(6 * k);
    for (std::size_t i = 0; i < k; ++i) {
        // Adding k before subtracting 1 keeps the unsigned index from wrapping at i = 0.
        const Vec2 p0 = polygon[(i + k - 1) % k], p1 = polygon[i], p2 = polygon[(i + 1) % k],
                   p3 = polygon[(i + 2) % k];
        // At t = 0 the formula gives p1 exactly, so the curve passes through every polygon point.
        // t = 1 is left to the next span as its start; 23 points become 138 without repeats.
        for (int j = 0; j < 6; ++j) {
            const double t = j / 6.0, t2 = t * t, t3 = t2 * t;
            out.push_back((p1 * 2.0 + (p2 - p0) * t + (p0 * 2.0 - p1 * 5.0 + p2 * 4.0 - p3) * t2 +
                           (p1 * 3.0 - p0 - p2 * 3.0 + p3) * t3) *
                          0.5);
        }
    }
    return out;
}

std::vector<Contour> contours(const CephPoints& points, const OrtoCephToothAdjustments& adjustments, double width,
                              double height, double pixelMMX, double pixelMMY)
{
    const double widthMM = width * pixelMMX, heightMM = height * pixelMMY;
    if (!std::isfinite(widthMM) || !std::isfinite(heightMM) || !(widthMM > 0) || !(heightMM > 0))
        return {};
    // Lengths and angles hold only in millimetres, as pixels need not be square. On 2000 pixels of
    // 0.1 mm, x = 0.5 becomes 100 mm.
    MM mm;
    for (const auto& [landmark, p] : points)
        mm.emplace(landmark, Vec2{p.x * widthMM, p.y * heightMM});
    const auto forward = forwardDirection(mm);
    if (!forward)
        return {};

    std::vector<Contour> out;
    // Teeth that could not be built are left out, so a contour has to be looked up by its tooth
    // and not by its position.
    const auto add = [&](std::optional<Contour> contour) {
        if (contour)
            out.push_back(toUnit(std::move(*contour), widthMM, heightMM));
    };
    add(incisor(Tooth::upperIncisor, L::U1E, L::U1A, IncisorTemplate::upper(), mm, *forward,
                adjustmentOf(adjustments, Tooth::upperIncisor)));
    add(incisor(Tooth::lowerIncisor, L::L1E, L::L1A, IncisorTemplate::lower(), mm, *forward,
                adjustmentOf(adjustments, Tooth::lowerIncisor)));
    if (const auto occlusal = occlusalDirection(mm, *forward)) {
        // The size grip is a point of the outline, while the rotate grip lies 3.5 mm beyond the
        // longest root: 22.5 against 19 here, 24.5 against 21 below.
        const MolarSpec upper{Tooth::upperMolar, L::U6, &upperMolarOutline, 1.0, {3.2, 22.5}, {7.5, 3.6}};
        const MolarSpec lower{Tooth::lowerMolar, L::L6, &lowerMolarOutline, -1.0, {3.5, 24.5}, {9.0, 3.6}};
        add(molar(upper, mm, *occlusal, adjustmentOf(adjustments, Tooth::upperMolar)));
        add(molar(lower, mm, *occlusal, adjustmentOf(adjustments, Tooth::lowerMolar)));
    }
    return out;
}

} // namespace quor::ceph::OrtoCephToothContours
