// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/UserDefaultsNotifier.h"

namespace quor::desktop {

UserDefaultsNotifier& UserDefaultsNotifier::instance()
{
    // Never destroyed: writers may still run while static objects go at exit.
    static auto* notifier = new UserDefaultsNotifier;
    return *notifier;
}

} // namespace quor::desktop
