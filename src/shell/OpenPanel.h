// SPDX-License-Identifier: LicenseRef-Quor
// The window that asks which scan to open.
#pragma once

#include <filesystem>
#include <optional>

class QWidget;

namespace quor::shell {

/// The modal "Открыть КТ" panel over `parent`: one folder or one file (an archive or
/// a single DICOM file). Qt's own dialog, switched between folder and file mode as
/// the highlighted item changes, so that both can be chosen. The shell installs it
/// as the library store's open panel. Main thread only.
namespace OpenPanel {

/// The chosen folder or file, nothing when the user cancelled.
std::optional<std::filesystem::path> choose(QWidget* parent = nullptr);

} // namespace OpenPanel

} // namespace quor::shell
