// SPDX-License-Identifier: LicenseRef-Quor
// The panel that asks where an export goes, and the extension its file must carry.
#pragma once

#include <QtCore/QString>

class QWidget;

namespace quor::ui {

/// `path` with the first extension of `chosenFilter` (a filter such as "PDF (*.pdf)",
/// "*.tif" or "PNG (*.png);;JPEG (*.jpg *.jpeg)", whose first part counts when it has
/// several) appended when the file name ends in none of the extensions `allFilters` lists,
/// compared without regard to case. A name with a date or a version ("Иванов 12.05.2026")
/// still gets it; a filter without extensions ("*") and an empty path change nothing.
QString pathWithFilterExtension(const QString& path, const QString& chosenFilter, const QString& allFilters);
inline QString pathWithFilterExtension(const QString& path, const QString& filter)
{
    return pathWithFilterExtension(path, filter, filter);
}

/// Asks where to save through the system's save panel and gives the path with the chosen
/// filter's extension (empty when cancelled). The panel on Linux keeps a typed name as it
/// is, so an export landed without its extension; when the extension is added and a file of
/// that name exists, the user is asked before it is replaced ("Заменить"), and otherwise the
/// panel opens again on that name.
QString askSaveFileName(QWidget* parent, const QString& title, const QString& proposed, const QString& filters);

} // namespace quor::ui
