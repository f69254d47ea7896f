// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/OpenPanel.h"

#include <QtCore/QDir>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

namespace quor::shell::OpenPanel {

namespace fs = std::filesystem;

namespace {

/// Folders are opened in folder mode, everything else (archives, single DICOM files)
/// in file mode: Qt's dialog accepts only what its mode allows.
void followPath(QFileDialog& panel, const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error)
        return;
    if (fs::is_directory(status))
        panel.setFileMode(QFileDialog::Directory);
    else if (fs::is_regular_file(status))
        panel.setFileMode(QFileDialog::ExistingFile);
}

} // namespace

fs::path typedPath(const QString& typed, const QString& directory)
{
    QString text = typed.trimmed();
    // A pasted path may come quoted, as file managers copy names with spaces.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    if (text.isEmpty())
        return {};
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    const fs::path path(text.toStdString());
    return path.is_absolute() ? path : fs::path(directory.toStdString()) / path;
}

void prepare(QFileDialog& panel)
{
    panel.setWindowTitle(QStringLiteral("Открыть КТ"));
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setFileMode(QFileDialog::Directory);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Открыть"));
    panel.setNameFilter(QStringLiteral("Папка, ZIP, RAR, 7z или отдельный DICOM-файл (*)"));
    QObject::connect(&panel, &QFileDialog::currentChanged, &panel,
                     [&panel](const QString& path) { followPath(panel, fs::path(path.toStdString())); });
    // A path typed or pasted into the name field picks the mode as a clicked entry does;
    // the dialog's own check runs first and is run again by the mode change.
    if (auto* field = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        QObject::connect(field, &QLineEdit::textChanged, &panel, [&panel](const QString& text) {
            const fs::path path = typedPath(text, panel.directory().absolutePath());
            if (!path.empty())
                followPath(panel, path);
        });
}

std::optional<fs::path> choose(QWidget* parent)
{
    QFileDialog panel(parent);
    prepare(panel);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return std::nullopt;
    return fs::path(panel.selectedFiles().front().toStdString());
}

} // namespace quor::shell::OpenPanel
