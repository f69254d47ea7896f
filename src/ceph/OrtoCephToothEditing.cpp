// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/OrtoCephToothContours.h"

#include <algorithm>
#include <cmath>

namespace quor::ceph::OrtoCephToothEditing {
namespace {

using OrtoCephToothContours::Contour;
using OrtoCephToothContours::Tooth;

// Turns pointer positions into grabs and drags of the tooth contours. Hit testing and hovering
// scale unit coordinates to layer points, so their radii stay the same on screen at any zoom,
// whereas dragging measures in millimetres. A drag is worked out afresh from the state at its
// start, so the caller passes that same state and start point for the whole gesture; feeding
// results back in would add the movement up twice. Nothing is stored here between calls.
Vec2 scaledToSize(Vec2 p, Vec2 size) { return {p.x * size.x, p.y * size.y}; }

// Counts the outline edges that a ray towards larger x crosses; an odd number means inside.
bool insideOutline(const Contour& contour, Vec2 location, Vec2 size)
{
    const std::size_t k = contour.outline.size();
    if (k < 3)
        return false;
    bool inside = false;
    // j trails i and starts at the last point, so the closing edge is covered although the outline
    // does not repeat its first point.
    for (std::size_t i = 0, j = k - 1; i < k; j = i++) {
        const Vec2 pi = scaledToSize(contour.outline[i], size), pj = scaledToSize(contour.outline[j], size);
        // Only an edge with its ends on different sides of the pointer's height gets to the
        // division, so its divisor is not zero. A corner exactly at that height counts as one
        // side, so it is not crossed twice.
        if ((location.y < pi.y) != (location.y < pj.y) &&
            location.x < pi.x + (location.y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y))
            inside = !inside;
    }
    return inside;
}

// The pointer leads into the given vector and is valid only while that vector lives unchanged.
const Contour* firstOf(const std::vector<Contour>& contours, Tooth tooth)
{
    const auto it = std::ranges::find(contours, tooth, &Contour::tooth);
    return it == contours.end() ? nullptr : &*it;
}

bool isIncisor(Tooth tooth) { return tooth == Tooth::upperIncisor || tooth == Tooth::lowerIncisor; }

} // namespace

// The order matters: `applyDrag` takes an incisor's last landmark as the one to turn.
const std::vector<CephLandmark>& toothLandmarks(Tooth tooth)
{
    static const std::vector<CephLandmark> upperIncisor{CephLandmark::U1E, CephLandmark::U1A};
    static const std::vector<CephLandmark> lowerIncisor{CephLandmark::L1E, CephLandmark::L1A};
    static const std::vector<CephLandmark> upperMolar{CephLandmark::U6};
    static const std::vector<CephLandmark> lowerMolar{CephLandmark::L6};
    switch (tooth) {
    case Tooth::upperIncisor:
        return upperIncisor;
    case Tooth::lowerIncisor:
        return lowerIncisor;
    case Tooth::upperMolar:
        return upperMolar;
    case Tooth::lowerMolar:
        return lowerMolar;
    }
    return upperIncisor;
}

std::optional<Target> hitTarget(const std::vector<Contour>& contours, std::optional<Tooth> hovered, Vec2 location,
                                Vec2 layerSize)
{
    if (hovered) {
        if (const Contour* contour = firstOf(contours, *hovered)) {
            // Grips come before bodies because the size grip lies on the outline, where a press
            // would otherwise often count as a grab of the body.
            if (distance(scaledToSize(contour->sizeHandle, layerSize), location) <= kGripRadius)
                return Target{*hovered, Grip::size};
            if (distance(scaledToSize(contour->rotateHandle, layerSize), location) <= kGripRadius)
                return Target{*hovered, Grip::rotate};
        }
        for (const Contour& contour : contours)
            if (contour.tooth == *hovered && insideOutline(contour, location, layerSize))
                return Target{contour.tooth, Grip::body};
    }
    for (const Contour& contour : contours)
        if ((!hovered || contour.tooth != *hovered) && insideOutline(contour, location, layerSize))
            return Target{contour.tooth, Grip::body};
    return std::nullopt;
}

bool hoverRegionContains(const Contour& contour, Vec2 location, Vec2 layerSize)
{
    // A molar's rotate grip lies outside its outline; with the grips in the box, the pointer can
    // reach it without leaving the hover region.
    std::vector<Vec2> points{contour.rotateHandle, contour.sizeHandle};
    points.insert(points.end(), contour.outline.begin(), contour.outline.end());
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const Vec2 p : points) {
        const Vec2 s = scaledToSize(p, layerSize);
        minX = std::min(minX, s.x);
        minY = std::min(minY, s.y);
        maxX = std::max(maxX, s.x);
        maxY = std::max(maxY, s.y);
    }
    return location.x >= minX - kHoverMargin && location.x <= maxX + kHoverMargin &&
           location.y >= minY - kHoverMargin && location.y <= maxY + kHoverMargin;
}

CephPoints translateLandmarks(Tooth tooth, CephPoints points, double dx, double dy)
{
    // Landmarks that are absent are skipped, not created.
    for (const CephLandmark landmark : toothLandmarks(tooth))
        if (const auto it = points.find(landmark); it != points.end())
            it->second += Vec2{dx, dy};
    return points;
}

std::optional<DragResult> applyDrag(const Target& target, Vec2 start, Vec2 current, const CephPoints& startPoints,
                                    const OrtoCephToothAdjustments& startAdjustments, double width, double height,
                                    double pixelMMX, double pixelMMY)
{
    // Rebuilding from the start state gives the pivot and angle as they were at the press. A tooth
    // that cannot be built from it cannot be dragged.
    const auto built = OrtoCephToothContours::contours(startPoints, startAdjustments, width, height, pixelMMX, pixelMMY);
    const Contour* contour = firstOf(built, target.tooth);
    if (!contour)
        return std::nullopt;
    const auto found = startAdjustments.find(target.tooth);
    const OrtoCephToothContours::Adjustment before =
        found == startAdjustments.end() ? OrtoCephToothContours::Adjustment{} : found->second;
    OrtoCephToothContours::Adjustment after = before;
    CephPoints points = startPoints;
    // The two unit axes may differ in length, so distances and angles from the pivot are taken in
    // millimetres.
    const Vec2 mmPerUnit{width * pixelMMX, height * pixelMMY};
    const Vec2 fromPivot = scaledToSize(start - contour->pivot, mmPerUnit);
    const Vec2 toPivot = scaledToSize(current - contour->pivot, mmPerUnit);

    switch (target.grip) {
    case Grip::body:
        points = translateLandmarks(target.tooth, points, current.x - start.x, current.y - start.y);
        break;
    case Grip::rotate:
        if (isIncisor(target.tooth)) {
            // The apex goes to the pointer itself, not by the distance moved, so `start` plays no
            // part here.
            points[toothLandmarks(target.tooth).back()] = current;
        } else if (fromPivot.length() > 0.000001 && toPivot.length() > 0.000001) {
            // Adds the angle swept by the pointer to the drawn angle, so the molar does not jump
            // at the press. Drawn at π with the pointer going from -π/2 to -π/4, it becomes 5π/4;
            // the sum is not wrapped, as only its sine and cosine are used for building.
            after.distalAngle =
                contour->angle + std::atan2(toPivot.y, toPivot.x) - std::atan2(fromPivot.y, fromPivot.x);
        }
        break;
    case Grip::size:
        // A press on the pivot has no distance to divide by and leaves the scale alone. Otherwise
        // a scale of 1.2 pulled from 8 mm to 9 mm gives 1.35, and pulled to 12 mm gives 1.8,
        // clamped to 1.5.
        if (fromPivot.length() > 0.000001)
            after.scale = std::clamp(OrtoCephToothContours::effectiveScale(before) * toPivot.length() /
                                         fromPivot.length(),
                                     0.6, 1.5);
        break;
    }

    DragResult result;
    // Clamping is done only here, on the final positions, so a point dragged to 1.04 is returned
    // as 1.
    for (const CephLandmark landmark : toothLandmarks(target.tooth))
        if (const auto it = points.find(landmark); it != points.end())
            result.landmarks[landmark] = {std::clamp(it->second.x, 0.0, 1.0), std::clamp(it->second.y, 0.0, 1.0)};
    // Moving a body or turning an incisor changes landmarks only, so the adjustment stays unset
    // and the caller has none to store.
    if (!(after == before))
        result.adjustment = after;
    return result;
}

} // namespace quor::ceph::OrtoCephToothEditing
