// SPDX-License-Identifier: LicenseRef-Quor
// Save panels for exported pictures: an image as PNG or JPEG, and a snapshot of the window.
#pragma once

#include <QtGui/QImage>
#include <QtCore/QString>

#include <functional>

class QWidget;

namespace quor::ui {

/// The line every exported picture carries in its top-right corner.
inline constexpr const char* kExportCaption = "Quor · только для ознакомления, демонстрации и обучения";

/// A copy of `image` with `caption` in its top-right corner: white text on a rounded
/// black plate at 0.55, sized from the image's shorter side (margin S / 100, at least 6;
/// text S / 60, at least 11, shrunk to fit the width down to 6). An empty image comes
/// back unchanged.
QImage stampCaption(const QImage& image, const QString& caption);

/// Writes a file the user chose: the bytes whole under its name or the file as it was, and
/// nothing of ours left beside it, even after a kill during the write once the program has
/// started again. An empty text on success, else the system's reason.
QString writeChosenFile(const QString& path, const QByteArray& bytes);

/// Writes the image as JPEG (quality 95) when the path ends in .jpg or .jpeg in any
/// case, else as PNG, through a temporary file renamed over the target (a failed write
/// leaves an existing file as it was). An empty text on success, else the Russian
/// reason shown to the user.
QString writeImage(const QImage& image, const QString& path);
/// `writeImage` on the thread pool (as PNG whatever the extension when `alwaysPng`);
/// `done` runs on the main thread with its result.
void writeImageInBackground(const QImage& image, const QString& path, std::function<void(const QString&)> done,
                            bool alwaysPng = false);

/// Asks where to save an exported picture ("Сохранить панораму", PNG or JPEG, the name
/// + ".png" proposed in the Pictures folder) and writes it with the caption, off the main
/// thread; a failure is told in an alert. Cancelling saves nothing.
void savePanoramaImage(const QImage& image, const QString& suggestedName, QWidget* parent);

/// Saves a picture of the active window (else the first visible top-level window) with
/// the caption as PNG through the panel "Сохранить снимок"; used when an export could
/// not be rendered.
void saveWindowSnapshot(const QString& suggestedName, QWidget* parent);

} // namespace quor::ui
