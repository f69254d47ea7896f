// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/OpenPanel.h"

#include <QtWidgets/QFileDialog>

namespace quor::shell::OpenPanel {

namespace fs = std::filesystem;

std::optional<fs::path> choose(QWidget* parent)
{
    QFileDialog panel(parent);
    panel.setWindowTitle(QStringLiteral("Открыть КТ"));
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setFileMode(QFileDialog::Directory);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Открыть"));
    panel.setNameFilter(QStringLiteral("Папка, ZIP, RAR, 7z или отдельный DICOM-файл (*)"));
    QObject::connect(&panel, &QFileDialog::currentChanged, &panel, [&panel](const QString& path) {
        std::error_code error;
        const bool isFolder = fs::is_directory(fs::path(path.toStdString()), error);
        panel.setFileMode(isFolder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    });
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return std::nullopt;
    return fs::path(panel.selectedFiles().front().toStdString());
}

} // namespace quor::shell::OpenPanel
