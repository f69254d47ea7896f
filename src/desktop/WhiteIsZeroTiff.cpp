// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/WhiteIsZeroTiff.h"

#include "core/TiffPhotometric.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImageReader>

namespace quor::desktop {

// Decodes the page in two steps: its bytes are rewritten as a black-is-zero TIFF for Qt to read,
// then the decoded samples are inverted to restore their meaning.
QImage whiteIsZeroGrey16Tiff(std::span<const std::uint8_t> bytes)
{
    const auto blackIsZero = core::whiteIsZeroGrey16AsBlackIsZero(bytes);
    if (!blackIsZero)
        return {};
    QByteArray data(reinterpret_cast<const char*>(blackIsZero->data()), static_cast<qsizetype>(blackIsZero->size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "tiff");
    reader.setAutoTransform(true);
    QImage samples = reader.read();
    // Also catches a failed read, whose null image has no valid format.
    if (samples.format() != QImage::Format_Grayscale16)
        return {};
    // Sample 0 becomes 65535, and 65535 becomes 0.
    samples.invertPixels();
    return samples;
}

} // namespace quor::desktop
