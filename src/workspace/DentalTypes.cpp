// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/DentalTypes.h"

#include <array>

namespace quor::workspace {

// Maps the fourth pane's choice to a text name and back. The reverse lookup compares against the
// names this function returns, so the two directions cannot drift apart.
std::string_view fourthPaneName(FourthPane pane)
{
    switch (pane) {
    case FourthPane::panorama:
        return "panorama";
    case FourthPane::volume3D:
        return "volume3D";
    case FourthPane::implantAxis:
        return "implantAxis";
    }
    // Reached when the value matches none of the cases.
    return "volume3D";
}

std::optional<FourthPane> fourthPaneFromName(std::string_view name)
{
    // A new pane has to join this list too, or its name reads back as nothing.
    for (const FourthPane pane : std::array{FourthPane::panorama, FourthPane::volume3D, FourthPane::implantAxis})
        if (fourthPaneName(pane) == name)
            return pane;
    return std::nullopt;
}

} // namespace quor::workspace
