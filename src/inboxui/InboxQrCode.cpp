// SPDX-License-Identifier: LicenseRef-Quor
#include "inboxui/InboxQrCode.h"

#include <qrencode.h>

#include <memory>

namespace quor::inboxui {

// Encodes the text with libqrencode and paints each dark module as a black square on a white
// image. Bad input and an encoder failure both end in a null image before any pixel is allocated.
QImage inboxQrImage(const std::string& text, int moduleSize)
{
    if (text.empty() || moduleSize < 1)
        return {};
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M),
                                                                &QRcode_free);
    if (!code || code->width <= 0)
        return {};
    constexpr int quietZone = 4;
    // The margin is added on both sides: a symbol 21 modules wide becomes 21 + 8 = 29, and at
    // moduleSize 4 the image is 116 pixels square.
    const int modules = code->width + 2 * quietZone;
    QImage image(modules * moduleSize, modules * moduleSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRgb dark = qRgb(0, 0, 0);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of each module byte says whether the module is dark.
            if ((code->data[y * code->width + x] & 1U) == 0)
                continue;
            for (int dy = 0; dy < moduleSize; ++dy) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine((y + quietZone) * moduleSize + dy));
                for (int dx = 0; dx < moduleSize; ++dx)
                    line[(x + quietZone) * moduleSize + dx] = dark;
            }
        }
    return image;
}

} // namespace quor::inboxui
