// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/ImageSavePanel.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtCore/QThreadPool>
#include <QtGui/QImageWriter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

namespace quor::ui {

namespace {

QString proposedPath(const QString& suggestedName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return folder + QLatin1Char('/') + suggestedName + QStringLiteral(".png");
}

/// Writes in the background and tells a failure in an alert titled `title`.
void writeAndReport(const QImage& image, const QString& path, const QString& title, QWidget* parent)
{
    QPointer<QWidget> guard(parent);
    writeImageInBackground(image, path, [guard, title](const QString& error) {
        if (!error.isEmpty())
            QMessageBox::warning(guard, title, error);
    });
}

QWidget* snapshotWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->isWindow())
            return widget;
    return nullptr;
}

} // namespace

QString writeImage(const QImage& image, const QString& path)
{
    if (image.isNull())
        return QStringLiteral("Не удалось закодировать изображение");
    const QString lower = path.toLower();
    const bool jpeg = lower.endsWith(QStringLiteral(".jpg")) || lower.endsWith(QStringLiteral(".jpeg"));
    QImageWriter writer(path, jpeg ? "jpeg" : "png");
    if (jpeg)
        writer.setQuality(95);
    if (!writer.write(image))
        return QStringLiteral("Не удалось сохранить файл: ") + writer.errorString();
    return {};
}

void writeImageInBackground(const QImage& image, const QString& path, std::function<void(const QString&)> done)
{
    QThreadPool::globalInstance()->start([image, path, done = std::move(done)] {
        const QString error = writeImage(image, path);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done, error] {
                if (done)
                    done(error);
            },
            Qt::QueuedConnection);
    });
}

void savePanoramaImage(const QImage& image, const QString& suggestedName, QWidget* parent)
{
    const QString title = QStringLiteral("Сохранить панораму");
    const QString path = QFileDialog::getSaveFileName(parent, title, proposedPath(suggestedName),
                                                      QStringLiteral("PNG (*.png);;JPEG (*.jpg *.jpeg)"));
    if (!path.isEmpty())
        writeAndReport(image, path, title, parent);
}

void saveWindowSnapshot(const QString& suggestedName, QWidget* parent)
{
    const QString title = QStringLiteral("Сохранить снимок");
    QWidget* window = snapshotWindow();
    if (!window) {
        QMessageBox::warning(parent, title, QStringLiteral("Не удалось найти окно для снимка"));
        return;
    }
    // Taken before the panel opens, so the panel itself is not in the picture.
    const QImage snapshot = window->grab().toImage();
    const QString path =
        QFileDialog::getSaveFileName(parent, title, proposedPath(suggestedName), QStringLiteral("PNG (*.png)"));
    if (!path.isEmpty())
        writeAndReport(snapshot, path, title, parent);
}

} // namespace quor::ui
