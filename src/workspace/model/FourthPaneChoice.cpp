// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/model/FourthPaneChoice.h"

namespace quor::workspace {

// Derives the switch's caption, tooltip and next choice from the struct's two fields and changes
// neither of them.
QString FourthPaneChoice::switchCaption() const
{
    return shows3D() ? QStringLiteral("3D · Череп") : QStringLiteral("Панорама");
}

QString FourthPaneChoice::switchTooltip() const
{
    return disable3D ? QStringLiteral("Панорама") : QStringLiteral("Переключить 3D ↔ Панорама");
}

std::optional<FourthPane> FourthPaneChoice::toggled() const
{
    if (disable3D)
        return std::nullopt;
    // A stored `implantAxis` is not 3-D, so one press gives `volume3D`.
    return shows3D() ? FourthPane::panorama : FourthPane::volume3D;
}

} // namespace quor::workspace
