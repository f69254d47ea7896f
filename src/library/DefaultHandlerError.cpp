// SPDX-License-Identifier: LicenseRef-Quor
#include "library/DefaultHandlerError.h"

namespace quor::library {

// Picks the Russian sentence by kind, using exitCode only for toolFailed and folder only for
// desktopEntryFailed.
std::string DefaultHandlerError::message() const
{
    switch (kind) {
    case Kind::toolMissing:
        return "Не найдена программа xdg-mime. Установите пакет xdg-utils и повторите попытку.";
    case Kind::toolFailed:
        // A negative code, such as the default -1, is no exit status worth printing, so the
        // sentence speaks of a missing answer in time instead.
        if (exitCode < 0)
            return "Не удалось назначить Quor программой по умолчанию: xdg-mime не ответила вовремя.";
        return "Не удалось назначить Quor программой по умолчанию: xdg-mime завершилась с кодом " +
               std::to_string(exitCode) + ".";
    case Kind::desktopEntryFailed:
        return "Не удалось записать ярлык quor.desktop в папку «" + folder.string() +
               "». Проверьте доступ к диску.";
    }
    return {};
}

} // namespace quor::library
