// SPDX-License-Identifier: LicenseRef-Quor
#include "ScreenRegistry.h"

namespace quor::screens {

// Keeps the list in a function-local static, so it is built on first use, even by another file's
// static initialiser.
std::vector<Screen>& registeredScreens()
{
    static std::vector<Screen> screens;
    return screens;
}

bool registerScreen(Screen screen)
{
    registeredScreens().push_back(std::move(screen));
    return true;
}

} // namespace quor::screens
