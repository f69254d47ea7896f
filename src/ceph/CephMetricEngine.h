// SPDX-License-Identifier: LicenseRef-Quor
// How one catalogue row becomes a metric: blocking, missing points, formula.
#pragma once

#include "ceph/CephGeometry.h"
#include "ceph/CephLandmark.h"
#include "ceph/CephMetric.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quor::ceph {

/// Landmark points in image fractions: x of the width, y of the height, y down.
using CephPoints = std::map<CephLandmark, Vec2>;
/// Landmarks the current image cannot show, each with its Russian reason.
using CephNotes = std::map<CephLandmark, std::string>;

/// The image a row is measured on: size in pixels and millimetres per pixel along
/// x and y. A point p lies at (pixelMMX · width · p.x, pixelMMY · height · p.y) mm.
/// Without an image the callers pass 1 × 1 pixels of size 0.
struct CephImageScale {
    double width = 1.0;
    double height = 1.0;
    double pixelMMX = 0.0;
    double pixelMMY = 0.0;

    Vec2 toMM(Vec2 p) const { return {pixelMMX * width * p.x, pixelMMY * height * p.y}; }
    /// All four numbers finite and positive.
    bool isUsable() const;
};

/// The millimetre points of one row, looked up by landmark (the first listed).
class CephRowPoints {
public:
    CephRowPoints(const std::vector<CephLandmark>& landmarks, std::vector<Vec2> points)
        : m_landmarks(landmarks), m_points(std::move(points))
    {
    }
    Vec2 operator[](CephLandmark landmark) const;

private:
    const std::vector<CephLandmark>& m_landmarks;
    std::vector<Vec2> m_points;
};

/// One catalogue row before evaluation: its texts, norm, the landmarks it uses in
/// its own order and the formula over their millimetre points (none: no answer).
struct CephRowDefinition {
    std::string id;
    std::string group;
    std::string name;
    std::string unit;
    std::optional<double> norm;
    double sd = 0.0;
    std::optional<std::string> normNote;
    std::vector<CephLandmark> landmarks;
    std::function<std::optional<double>(const CephRowPoints&)> formula;
};

/// Evaluates one row: blocked by the first of its landmarks that has a note (before
/// anything else), else incomplete with every landmark without a point (in row order,
/// duplicates kept), else the formula's value; no value on an image without a usable
/// scale (a measured 0 there would be held against the norm). Texts and norms are
/// copied in every case.
CephMetric evaluateCephRow(const CephRowDefinition& row, const CephPoints& points, const CephNotes& notes,
                           const CephImageScale& scale);

} // namespace quor::ceph
