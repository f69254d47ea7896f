// SPDX-License-Identifier: LicenseRef-Quor
// Failures of the frame-decoding entry check and of the platform image decoder.
#include "dicom/Jpeg2000DecodeError.h"

namespace quor::dicom {

// Turns a refusal into the sentence shown to the user: two kinds splice in the numbers stored by
// their factories, the other four give a fixed text.
std::string Jpeg2000DecodeError::message() const
{
    switch (kind) {
    case Kind::unexpectedPixelFormat:
        return "Неожиданный формат пикселей: " + std::to_string(bitsPerComponent) + " bits/component, " +
               std::to_string(bitsPerPixel) + " bits/pixel, " + std::to_string(channels) + " каналов";
    case Kind::sizeMismatch:
        return "Размер декодированных данных не совпадает: ожидалось " + std::to_string(expected) + ", получено " +
               std::to_string(got);
    case Kind::invalidImageSource:
        return "ImageIO не распознал данные как изображение";
    case Kind::noImage:
        return "CGImageSource пуст";
    case Kind::dataProviderFailed:
        return "Не удалось получить bytes из CGImage";
    case Kind::precisionLost:
        return "JPEG 2000 глубже 8 бит декодирован macOS только в 8 бит";
    }
    // Reached only when `kind` holds no listed enumerator. The switch has no default, so a
    // compiler can warn when a new kind is added without its text.
    return {};
}

} // namespace quor::dicom
