// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/SaveFilePanel.h"

#include "ui/CancelAsDefault.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace quor::ui {

namespace {

/// The extensions of one filter's patterns ("*.jpg *.jpeg" in "JPEG (*.jpg *.jpeg)"), in order.
QStringList filterExtensions(const QString& filter)
{
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    const QString patterns = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    QStringList extensions;
    for (const QString& pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (pattern.startsWith(QStringLiteral("*.")) && pattern.size() > 2 && pattern.indexOf(QLatin1Char('*'), 2) < 0)
            extensions.push_back(pattern.mid(2));
    return extensions;
}

QString firstFilter(const QString& filters)
{
    return filters.section(QStringLiteral(";;"), 0, 0);
}

/// The proposal with its folder moved up to the nearest one that exists. A fresh account
/// has no Pictures folder, and the panel then opened in the program's working folder
/// (often /tmp or /), where a habitual Return left the export.
QString proposalInExistingFolder(const QString& proposed)
{
    const QFileInfo info(proposed);
    if (proposed.isEmpty() || info.isRelative())
        return proposed;
    QString folder = info.absolutePath();
    while (!QFileInfo(folder).isDir() && !QDir(folder).isRoot())
        folder = QFileInfo(folder).absolutePath();
    return QDir(folder).filePath(info.fileName());
}

} // namespace

QString pathWithFilterExtension(const QString& path, const QString& chosenFilter, const QString& allFilters)
{
    const QStringList wanted = filterExtensions(firstFilter(chosenFilter));
    if (path.isEmpty() || wanted.isEmpty())
        return path;
    const QString name = QFileInfo(path).fileName();
    for (const QString& filter : allFilters.split(QStringLiteral(";;"), Qt::SkipEmptyParts))
        for (const QString& extension : filterExtensions(filter))
            if (name.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
                return path;
    return path + (path.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + wanted.front();
}

QString askSaveFileName(QWidget* parent, const QString& title, const QString& proposed, const QString& filters)
{
    QString proposal = proposalInExistingFolder(proposed);
    for (;;) {
        QString chosenFilter;
        const QString typed = QFileDialog::getSaveFileName(parent, title, proposal, filters, &chosenFilter);
        if (typed.isEmpty())
            return {};
        const QString path = pathWithFilterExtension(typed, chosenFilter.isEmpty() ? filters : chosenFilter, filters);
        // The panel asked about replacing the name as typed; the file the extension names is another.
        if (path == typed || !QFileInfo::exists(path))
            return path;
        QMessageBox box(QMessageBox::Warning, title,
                        QStringLiteral("Файл «%1» уже существует. Заменить его?").arg(QFileInfo(path).fileName()),
                        QMessageBox::NoButton, parent);
        QPushButton* replace = box.addButton(QStringLiteral("Заменить"), QMessageBox::AcceptRole);
        addCancelAsDefault(box); // a habitual Return must not overwrite a file
        box.exec();
        if (box.clickedButton() == replace)
            return path;
        proposal = path;
    }
}

} // namespace quor::ui
