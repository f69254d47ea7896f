// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/ImageSavePanel.h"

#include "desktop/BackgroundTask.h"
#include "desktop/QtText.h"
#include "platform/ExportFile.h"
#include "ui/SaveFilePanel.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace quor::ui {

namespace {

// The extension is appended here, so `suggestedName` comes without one: "hall" gives "hall.png" in
// the Pictures folder.
QString proposedPath(const QString& suggestedName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return folder + QLatin1Char('/') + suggestedName + QStringLiteral(".png");
}

/// Writes in the background and tells a failure in an alert titled `title`.
void writeAndReport(const QImage& image, const QString& path, const QString& title, QWidget* parent,
                    bool alwaysPng = false)
{
    // The write ends later, when `parent` may already be destroyed; the guard then reads null and
    // the alert opens without a parent.
    QPointer<QWidget> guard(parent);
    writeImageInBackground(
        image, path,
        [guard, title](const QString& error) {
            if (!error.isEmpty())
                QMessageBox::warning(guard, title, error);
        },
        alwaysPng);
}

/// Encodes in memory, then writes through a temporary file renamed over the target: a
/// failed write leaves a file already there as it was.
QString writeImageAs(const QImage& image, const QString& path, bool jpeg, bool pngOnly = false)
{
    // `pngOnly` changes only the wording of the error; `jpeg` alone picks the format.
    const QString encodeFailure = pngOnly ? QStringLiteral("Не удалось закодировать PNG")
                                          : QStringLiteral("Не удалось закодировать изображение");
    if (image.isNull())
        return encodeFailure;
    QByteArray bytes;
    {
        // An encoding error returns from this block before the target path is touched.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, jpeg ? "jpeg" : "png");
        if (jpeg)
            writer.setQuality(95);
        if (!writer.write(image) || bytes.isEmpty())
            return encodeFailure;
    }
    if (const QString reason = writeChosenFile(path, bytes); !reason.isEmpty())
        return QStringLiteral("Не удалось сохранить файл: ") + reason;
    return {};
}

QFont captionFont(double size)
{
    QFont font = QApplication::font();
    font.setPointSizeF(size);
    return font;
}

// Qt reports no active window while another application has the focus, hence the search that
// follows. A null result makes `saveWindowSnapshot` show an alert instead of the save panel.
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

// Draws on a copy in whole-image pixels. For 1920 x 1080 the shorter side is 1080, so the margin
// is 10.8 and the text size 18.
QImage stampCaption(const QImage& image, const QString& caption)
{
    const double w = image.width();
    const double h = image.height();
    if (w < 1 || h < 1)
        return image;
    // QPainter can't draw on indexed images, and the translucent plate needs blending, so the copy
    // gets a format that supports both.
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A grab from a high-density screen carries its pixel ratio, which would scale the painter's
    // coordinates; `w` and `h` count real pixels, so the ratio must be 1.
    out.setDevicePixelRatio(1.0);
    // Sizes are image pixels: at 72 dots per inch a point is one pixel.
    const int dotsPerMetre = 2835;
    // The resolution is changed only for measuring and drawing; it is put back at the end so the
    // saved file keeps the image's own value.
    const int keptX = out.dotsPerMeterX();
    const int keptY = out.dotsPerMeterY();
    out.setDotsPerMeterX(dotsPerMetre);
    out.setDotsPerMeterY(dotsPerMetre);
    const double shorter = std::min(w, h);
    const double margin = std::max(shorter / 100.0, 6.0);
    double size = std::max(shorter / 60.0, 11.0);
    QFont font = captionFont(size);
    double textWidth = QFontMetricsF(font, &out).horizontalAdvance(caption);
    // The last `size` stands for the plate's two side paddings of `size / 2` each.
    const double room = w - 2 * margin - size;
    // For 400 x 300 the margin is 6, the size 11 and the room 377; a caption 500 wide shrinks to
    // 11 * 377 / 500, about 8.3. In a tiny image the room can be negative, so the second test
    // keeps an empty caption from dividing by zero.
    if (textWidth > room && textWidth > 0) {
        // One shrink only: at 6 the line may still be wider than the room.
        size = std::max(size * room / textWidth, 6.0);
        font = captionFont(size);
        textWidth = QFontMetricsF(font, &out).horizontalAdvance(caption);
    }
    // Built after the shrink, so the plate's height and padding follow the final font.
    const QFontMetricsF metrics(font, &out);
    const double padding = size / 2;
    // The left edge is counted back from the right one, which stays at `w - margin` however long
    // the caption is.
    const QRectF box(w - margin - textWidth - 2 * padding, margin, textWidth + 2 * padding,
                     metrics.ascent() + metrics.descent() + padding);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath plate;
    plate.addRoundedRect(box, box.height() / 4, box.height() / 4);
    painter.fillPath(plate, QColor(0, 0, 0, 140));
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 235));
    // The point given to `drawText` is the baseline: this one leaves half a padding below the
    // descent and as much above the ascent.
    painter.drawText(QPointF(box.left() + padding, box.bottom() - padding / 2 - metrics.descent()), caption);
    painter.end();
    out.setDotsPerMeterX(keptX);
    out.setDotsPerMeterY(keptY);
    return out;
}

// The view borrows `bytes` without copying, and its explicit size keeps zero bytes in the picture
// data from ending it early.
QString writeChosenFile(const QString& path, const QByteArray& bytes)
{
    const std::filesystem::path target(QFile::encodeName(path).toStdString());
    const auto written = platform::writeExportFile(
        target, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
        platform::exportJournalFolder());
    return written ? QString() : QString::fromStdString(written.error());
}

QString writeImage(const QImage& image, const QString& path)
{
    const QString lower = path.toLower();
    return writeImageAs(image, path, lower.endsWith(QStringLiteral(".jpg")) || lower.endsWith(QStringLiteral(".jpeg")));
}

void writeImageInBackground(const QImage& image, const QString& path, std::function<void(const QString&)> done,
                            bool alwaysPng)
{
    // The image is captured by value; QImage shares its pixels, so this is cheap and the caller
    // may drop its own copy.
    desktop::runInBackground(
        "image save", nullptr,
        [image, path, alwaysPng] { return alwaysPng ? writeImageAs(image, path, false, true) : writeImage(image, path); },
        [done = std::move(done)](desktop::BackgroundResult<QString> error) {
            // A task that ran gives the text from the write, empty on success; a task that failed
            // gives its own error message, so `done` gets one kind of text for both.
            if (done)
                done(error ? *error : desktop::qText(error.error().message()));
        });
}

// The caption is drawn on the calling thread after a path is chosen; only encoding and writing go
// to the background.
void savePanoramaImage(const QImage& image, const QString& suggestedName, QWidget* parent)
{
    const QString title = QStringLiteral("Сохранить панораму");
    const QString path = askSaveFileName(parent, title, proposedPath(suggestedName),
                                         QStringLiteral("PNG (*.png);;JPEG (*.jpg *.jpeg)"));
    if (!path.isEmpty())
        writeAndReport(stampCaption(image, QString::fromUtf8(kExportCaption)), path, title, parent);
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
    // Grabbing a window of zero size gives a null image, so this stops before the user is asked
    // for a path.
    if (snapshot.isNull()) {
        QMessageBox::warning(parent, title, QStringLiteral("Не удалось создать изображение"));
        return;
    }
    const QString path = askSaveFileName(parent, title, proposedPath(suggestedName), QStringLiteral("PNG (*.png)"));
    // Always PNG, whatever extension was typed.
    if (!path.isEmpty())
        writeAndReport(stampCaption(snapshot, QString::fromUtf8(kExportCaption)), path, title, parent, true);
}

} // namespace quor::ui
