// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephMetricEngine.h"

#include <algorithm>
#include <cmath>

namespace quor::ceph {

// Turns a catalogue row into a metric by checking notes, then missing points, then the scale, and
// only then running the formula. CephRowPoints matches landmarks to points by index, so it is
// built only after every landmark of the row has yielded a point. It refers to the row's landmark
// list without copying it and must not outlive the row.
Vec2 CephRowPoints::operator[](CephLandmark landmark) const
{
    const auto found = std::ranges::find(m_landmarks, landmark);
    // A formula only asks for landmarks of its own row; the catalogue tests hold it to that.
    if (found == m_landmarks.end())
        return {};
    return m_points[static_cast<std::size_t>(found - m_landmarks.begin())];
}

bool CephImageScale::isUsable() const
{
    const auto positive = [](double v) { return std::isfinite(v) && v > 0.0; };
    return positive(width) && positive(height) && positive(pixelMMX) && positive(pixelMMY);
}

CephMetric evaluateCephRow(const CephRowDefinition& row, const CephPoints& points, const CephNotes& notes,
                           const CephImageScale& scale)
{
    // The initialisers follow the field order of CephMetric; a field added or moved there must be
    // matched here.
    CephMetric metric{row.id, row.group, row.name, row.unit, row.norm, row.sd, std::nullopt, {}, row.normNote,
                      std::nullopt};
    // This pass finishes before points are looked up, so a blocked row never lists needs as well.
    for (const CephLandmark landmark : row.landmarks) {
        const auto note = notes.find(landmark);
        if (note != notes.end()) {
            metric.blockedReason = std::string(cephDisplayCode(landmark)) + " " + note->second;
            return metric;
        }
    }
    std::vector<Vec2> mm;
    mm.reserve(row.landmarks.size());
    for (const CephLandmark landmark : row.landmarks) {
        const auto point = points.find(landmark);
        if (point == points.end())
            metric.needs.push_back(landmark);
        else
            mm.push_back(scale.toMM(point->second));
    }
    if (!metric.needs.empty())
        return metric;
    // Without a scale every point collapses onto the origin: nothing is measured.
    if (!scale.isUsable())
        return metric;
    metric.value = row.formula(CephRowPoints(row.landmarks, std::move(mm)));
    return metric;
}

} // namespace quor::ceph
