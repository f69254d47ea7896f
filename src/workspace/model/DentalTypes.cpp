// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/model/DentalTypes.h"

#include "ui/Palette.h"

#include <array>

namespace quor::workspace {

// Maps the workspace's planes to palette colours and the fourth pane's choice to and from its
// stored text. Coronal leaves the switch, so its colour also serves as the fallback.
QColor planeColor(DentalPlane plane)
{
    switch (plane) {
    case DentalPlane::axial:
        return ui::Palette::quorAxial();
    case DentalPlane::sagittal:
        return ui::Palette::quorSagittal();
    case DentalPlane::coronal:
        break;
    }
    return ui::Palette::quorCoronal();
}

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
    return "volume3D";
}

std::optional<FourthPane> fourthPaneFromName(std::string_view name)
{
    // A new pane has to be added to this list as well, or its stored name would not be read back.
    for (const FourthPane pane : std::array{FourthPane::panorama, FourthPane::volume3D, FourthPane::implantAxis})
        if (fourthPaneName(pane) == name)
            return pane;
    return std::nullopt;
}

} // namespace quor::workspace
