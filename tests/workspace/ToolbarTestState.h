// SPDX-License-Identifier: LicenseRef-Quor
// Small workspace states for the toolbar tests.
#pragma once

#include "workspace/bars/ToolbarState.h"

#include <initializer_list>

namespace quor::workspace::test {

/// A loaded volume with reliable geometry and the pan tool.
inline ToolbarState reliableState()
{
    ToolbarState state;
    state.hasVolume = true;
    state.reliablePixelSpacing = true;
    state.reliableSliceGeometry = true;
    return state;
}

inline planning::DentalImplant implantWith(planning::ImplantSafetyState safety)
{
    planning::DentalImplant implant;
    implant.id = core::Uuid::random();
    implant.safetyState = safety;
    return implant;
}

inline teeth::ToothLabel label(int fdi, teeth::FindingSource source = teeth::FindingSource::model)
{
    teeth::ToothLabel tooth;
    tooth.id = core::Uuid::random();
    tooth.fdi = fdi;
    tooth.source = source;
    return tooth;
}

inline std::vector<teeth::ToothLabel> labels(std::initializer_list<int> numbers)
{
    std::vector<teeth::ToothLabel> result;
    for (const int fdi : numbers)
        result.push_back(label(fdi));
    return result;
}

} // namespace quor::workspace::test
