// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/GreyAlphaTiff.h"

#include "core/PngOrientation.h"
#include "core/TiffPhotometric.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImageReader>
#include <QtGui/QTransform>

namespace quor::desktop {

namespace {

/// Adds back the horizontal differences of one row of two interleaved channels.
void undoDifferences(std::uint16_t* row, int samples)
{
    // The first pixel's two samples are stored whole, so adding starts at index 2, and each sample
    // takes the one two places back, which belongs to the same channel. Sums wrap at 16 bits:
    // 65530 followed by a difference of 10 gives 4.
    for (int i = 2; i < samples; ++i)
        row[i] = static_cast<std::uint16_t>(row[i] + row[i - 2]);
}

QImage upright(QImage image, int orientation)
{
    // The rotation comes before the mirroring; swapping the two would turn a picture that needs
    // both the wrong way.
    const core::ExifTurn turn = core::exifTurn(orientation);
    if (turn.quarterTurns != 0)
        image = image.transformed(QTransform().rotate(90.0 * turn.quarterTurns));
    if (turn.mirrored)
        image = image.mirrored(true, false);
    return image;
}

} // namespace

QImage greyAlpha16Tiff(std::span<const std::uint8_t> bytes)
{
    const auto wide = core::greyAlpha16AsWideGrey(bytes);
    if (!wide)
        return {};
    // The buffer reads from this array through a pointer, so the array has to outlive the reader.
    QByteArray data(reinterpret_cast<const char*>(wide->bytes.data()), static_cast<qsizetype>(wide->bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "tiff");
    // The stored rows are two samples a pixel: they are turned once they are pixels again.
    reader.setAutoTransform(false);
    QImage samples = reader.read();
    // A failed read gives a null image, whose format fails this test too. An odd width cannot be
    // split into pairs.
    if (samples.format() != QImage::Format_Grayscale16 || samples.width() % 2 != 0)
        return {};
    QImage picture(samples.width() / 2, samples.height(), QImage::Format_RGBA64);
    if (picture.isNull())
        return {};
    for (int y = 0; y < samples.height(); ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(samples.scanLine(y));
        // The differences were taken between stored values, so they are undone before grey is
        // inverted below.
        if (wide->differenced)
            undoDifferences(row, samples.width());
        auto* target = reinterpret_cast<QRgba64*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // Only grey is inverted, a stored 0 becoming 65535; the alpha beside it is taken as
            // stored.
            const std::uint16_t grey = wide->whiteIsZero ? static_cast<std::uint16_t>(65535 - row[2 * x]) : row[2 * x];
            target[x] = QRgba64::fromRgba64(grey, grey, grey, row[2 * x + 1]);
        }
    }
    return upright(std::move(picture), wide->orientation);
}

} // namespace quor::desktop
