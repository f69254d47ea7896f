// SPDX-License-Identifier: LicenseRef-Quor
// The window that asks which scan to open.
#pragma once

#include <filesystem>
#include <optional>

class QFileDialog;
class QString;
class QWidget;

namespace quor::shell {

/// The modal "Открыть КТ" panel over `parent`: one folder or one file (an archive or
/// a single DICOM file). Qt's own dialog, switched between folder and file mode as
/// the highlighted item or the typed path changes, so that both can be chosen. The shell installs it
/// as the library store's open panel. Main thread only.
namespace OpenPanel {

/// The path the name field's text stands for: unquoted, "~" for the home folder,
/// relative names taken in `directory`. Empty for an empty field.
std::filesystem::path typedPath(const QString& typed, const QString& directory);

/// Sets `panel` up as the "Открыть КТ" panel (title, button, filter, the mode that
/// follows the highlighted entry and the typed path).
void prepare(QFileDialog& panel);

/// The chosen folder or file, nothing when the user cancelled.
std::optional<std::filesystem::path> choose(QWidget* parent = nullptr);

} // namespace OpenPanel

} // namespace quor::shell
