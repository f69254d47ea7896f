// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/ModeScreens.h"

namespace quor::shell {

ModeScreens& ModeScreens::shared()
{
    static ModeScreens screens;
    return screens;
}

void ModeScreens::setModeScreen(library::ViewerMode mode, ScreenFactory factory)
{
    // The mode's numeric value is the slot, so it must stay below 7; a second call replaces the
    // factory.
    m_modeScreens[static_cast<std::size_t>(mode)] = std::move(factory);
}

const ScreenFactory& ModeScreens::modeScreen(library::ViewerMode mode) const
{
    // An empty function for an unset mode; test before calling.
    return m_modeScreens[static_cast<std::size_t>(mode)];
}

} // namespace quor::shell
