// SPDX-License-Identifier: LicenseRef-Quor
// What the fourth pane shows and how its switch reads, from the stored choice.
#pragma once

#include "workspace/model/DentalTypes.h"

#include <QtCore/QString>

#include <optional>

namespace quor::workspace {

/// The rules of the fourth pane's content and switch chip. The stored `implantAxis`
/// choice shows the panorama (there is no separate implant-axis view).
struct FourthPaneChoice {
    FourthPane choice = FourthPane::volume3D;
    bool disable3D = false;

    /// The 3-D view is shown (else the panorama).
    bool shows3D() const { return choice == FourthPane::volume3D && !disable3D; }
    QString switchCaption() const;
    bool switchShowsSymbol() const { return !disable3D; }
    QString switchTooltip() const;
    /// The choice a press of the switch stores; none while 3-D is switched off.
    std::optional<FourthPane> toggled() const;
    /// The panorama's slab: 1.5 mm while the focus press is held.
    static double panoramaSlabMM(bool focusThin, double thicknessMM) { return focusThin ? 1.5 : thicknessMM; }
};

} // namespace quor::workspace
