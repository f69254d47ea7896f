// SPDX-License-Identifier: LicenseRef-Quor
#include "scanlibrary/ScanLibraryError.h"

namespace quor::scanlibrary {

// Maps each failure kind to the Russian sentence shown to the user; only an incomplete import
// appends `detail`, and a value outside the enum gives an empty string.
std::string ScanLibraryError::message() const
{
    switch (kind) {
    case Kind::duplicate: return "Этот скан уже находится в библиотеке.";
    case Kind::incompleteImport: return "Импорт скана не завершён: " + detail;
    case Kind::noSupportedFiles: return "В выбранном месте не найдено STL, PLY, OBJ или поддерживаемого exocad HTML.";
    case Kind::unrecognizedHTML: return "Разрешены только автономные HTML-файлы exocad.";
    }
    return {};
}

} // namespace quor::scanlibrary
