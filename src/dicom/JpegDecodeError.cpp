// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/JpegDecodeError.h"

namespace quor::dicom {

// Builds the user's text from `kind`; the format and size kinds add the numbers kept in the
// struct, and the others ignore those fields.
std::string JpegDecodeError::message() const
{
    switch (kind) {
    case Kind::unexpectedPixelFormat:
        return "Неожиданный формат пикселей: " + std::to_string(bitsPerComponent) + " bits/component, " +
               std::to_string(bitsPerPixel) + " bits/pixel, " + std::to_string(channels) + " каналов";
    case Kind::sizeMismatch:
        return "Размер декодированных данных не совпадает: ожидалось " + std::to_string(expected) + ", получено " +
               std::to_string(got);
    case Kind::invalidImageSource:
        return "Системный декодер не распознал данные как изображение";
    case Kind::noImage:
        return "Источник изображения пуст";
    case Kind::dataProviderFailed:
        return "Не удалось получить bytes из изображения";
    case Kind::precisionLost:
        return "JPEG глубже 8 бит декодирован системным декодером только в 8 бит";
    }
    // A value outside the enumerators ends here with an empty text. Leaving out a default label
    // lets the compiler point at a kind that has no case yet.
    return {};
}

} // namespace quor::dicom
