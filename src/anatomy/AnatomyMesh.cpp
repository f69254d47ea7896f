// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/AnatomyMesh.h"

namespace quor::anatomy {

// Gives each anatomy segment its text name and finds a segment by that name, and hands out one
// shared empty mesh.
const AnatomyMesh& AnatomyMesh::empty()
{
    static const AnatomyMesh mesh;
    return mesh;
}

std::string_view rawValue(SegmentID id)
{
    switch (id) {
    case SegmentID::mandible: return "mandible";
    case SegmentID::maxilla: return "maxilla";
    case SegmentID::teethUpper: return "teethUpper";
    case SegmentID::teethLower: return "teethLower";
    case SegmentID::nasal: return "nasal";
    case SegmentID::soft: return "soft";
    case SegmentID::mandibularCanal: return "mandibularCanal";
    }
    // Reached only by a value outside the enumeration.
    return {};
}

std::optional<SegmentID> segmentIDFromRawValue(std::string_view text)
{
    for (const SegmentID id : kAllSegmentIDs)
        if (rawValue(id) == text)
            return id;
    // An empty text also ends here, since no listed name is empty.
    return std::nullopt;
}

} // namespace quor::anatomy
