// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/SevenZipExtractorError.h"

#include "core/Text.h"

namespace quor::archive {

// Picks the user's sentence by `kind` and reads only the fields that kind fills. The reason texts
// of `openFailed` and `extractFailed` go through `core::printableText` first; the size, path and
// cancellation cases use shared helpers, some given the format's name.
std::string SevenZipExtractorError::message() const
{
    switch (kind) {
    case Kind::openFailed:
        return "Не удалось открыть архив 7z: " + core::printableText(text);
    case Kind::extractFailed:
        return "Ошибка распаковки 7z: " + core::printableText(text);
    case Kind::archiveTooLarge:
        return archiveTooLargeText("7z", size, "архив-бомба");
    case Kind::entryTooLarge:
        return entryTooLargeText("7z", size);
    case Kind::unsafePath:
        return unsafePathText("7z", text);
    case Kind::unsupported:
        return "Архив 7z защищён паролем или сжат способом, который Quor не распаковывает (BZip2, Deflate). "
               "Распакуйте его вручную и откройте папку.";
    case Kind::folderFailed:
        return folderFailedText(path);
    case Kind::cancelled:
        return cancelledText();
    }
    // Reached only when `kind` holds none of the listed values.
    return {};
}

} // namespace quor::archive
