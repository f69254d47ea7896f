// SPDX-License-Identifier: LicenseRef-Quor
// Writing an export's bytes under the name the user chose, whole or not at all.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace quor::ui {

/// Writes `bytes` to `path` through a temporary file beside it that is renamed over the
/// target, so a failed write leaves no half file and an existing file as it was. An empty
/// text on success, else "Не удалось сохранить файл: " with a Russian reason (a missing
/// folder, a file standing where the folder should be, a full disk, a name too long); the
/// reasons Qt and the C library give are in the machine's language, not the program's.
QString writeFileAtomically(const QByteArray& bytes, const QString& path);

} // namespace quor::ui
