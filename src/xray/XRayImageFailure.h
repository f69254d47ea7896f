// SPDX-License-Identifier: LicenseRef-Quor
// Failures of reading, rendering and exporting one X-ray image.
#pragma once

#include <string_view>

namespace quor::xray {

enum class XRayImageFailure { unsupportedImage, rendering, exportImage };

/// The Russian sentence shown for the failure.
constexpr std::string_view failureMessage(XRayImageFailure failure)
{
    switch (failure) {
    case XRayImageFailure::unsupportedImage:
        return "Не удалось прочитать снимок. Выберите DICOM, TIFF, PNG или JPEG.";
    case XRayImageFailure::rendering:
        return "Не удалось применить настройки изображения.";
    case XRayImageFailure::exportImage:
        return "Не удалось сохранить снимок.";
    }
    return {};
}

} // namespace quor::xray
