// SPDX-License-Identifier: LicenseRef-Quor
// Save panels for exported pictures: an image as PNG or JPEG, and a snapshot of the window.
#pragma once

#include <QtGui/QImage>
#include <QtCore/QString>

#include <functional>

class QWidget;

namespace quor::ui {

/// Writes the image as JPEG (quality 95) when the path ends in .jpg or .jpeg in any
/// case, else as PNG. An empty text on success, else the Russian reason shown to the user.
QString writeImage(const QImage& image, const QString& path);
/// `writeImage` on the thread pool; `done` runs on the main thread with its result.
void writeImageInBackground(const QImage& image, const QString& path, std::function<void(const QString&)> done);

/// Asks where to save an exported picture ("Сохранить панораму", PNG or JPEG, the name
/// + ".png" proposed in the Pictures folder) and writes it off the main thread; a failure
/// is told in an alert. Cancelling saves nothing.
void savePanoramaImage(const QImage& image, const QString& suggestedName, QWidget* parent);

/// Saves a picture of the active window (else the first visible top-level window) as
/// PNG through the panel "Сохранить снимок"; used when an export could not be rendered.
void saveWindowSnapshot(const QString& suggestedName, QWidget* parent);

} // namespace quor::ui
