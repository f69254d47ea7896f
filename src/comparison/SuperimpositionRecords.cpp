// SPDX-License-Identifier: LicenseRef-Quor
#include "comparison/SuperimpositionRecords.h"

namespace quor::comparison {

// Turns the display choice into its name and back; the way back compares with what the way there
// returns, so the spellings stand in one switch only.
std::string_view superimpositionDisplayName(SuperimpositionDisplay display)
{
    switch (display) {
    case SuperimpositionDisplay::both:
        return "both";
    case SuperimpositionDisplay::baseOnly:
        return "baseOnly";
    case SuperimpositionDisplay::overlayOnly:
        return "overlayOnly";
    }
    return "both";
}

std::optional<SuperimpositionDisplay> superimpositionDisplayFromName(std::string_view name)
{
    // A new enumerator has to join this list too, or its name is not recognised.
    for (auto display :
         {SuperimpositionDisplay::both, SuperimpositionDisplay::baseOnly, SuperimpositionDisplay::overlayOnly})
        if (superimpositionDisplayName(display) == name)
            return display;
    return std::nullopt;
}

} // namespace quor::comparison
