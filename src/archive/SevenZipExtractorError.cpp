// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/SevenZipExtractorError.h"

#include "core/Text.h"

namespace quor::archive {

SevenZipExtractorError SevenZipExtractorError::of(Kind kind)
{
    SevenZipExtractorError error;
    error.kind = kind;
    return error;
}

SevenZipExtractorError SevenZipExtractorError::withText(Kind kind, std::string text)
{
    SevenZipExtractorError error = of(kind);
    error.text = std::move(text);
    return error;
}

SevenZipExtractorError SevenZipExtractorError::withSize(Kind kind, std::uint64_t size)
{
    SevenZipExtractorError error = of(kind);
    error.size = size;
    return error;
}

SevenZipExtractorError SevenZipExtractorError::withFile(Kind kind, std::filesystem::path path, std::error_code fileError)
{
    SevenZipExtractorError error = of(kind);
    error.path = std::move(path);
    error.fileError = fileError;
    return error;
}

std::string SevenZipExtractorError::message() const
{
    switch (kind) {
    case Kind::openFailed:
        return "Не удалось открыть архив 7z: " + core::printableText(text);
    case Kind::extractFailed:
        return "Ошибка распаковки 7z: " + core::printableText(text);
    case Kind::archiveTooLarge:
        return "7z распаковывается в слишком большой объём (" + std::to_string(size >> 30)
            + " ГБ). Возможно, архив-бомба. Распакуйте вручную.";
    case Kind::entryTooLarge:
        return "Файл внутри 7z слишком большой (" + std::to_string(size >> 20) + " МБ). Распакуйте архив вручную.";
    case Kind::unsafePath:
        return "7z содержит небезопасный путь: " + core::printableText(text);
    case Kind::unsupported:
        return "Архив 7z защищён паролем или сжат способом, который Quor не распаковывает (BZip2, Deflate). "
               "Распакуйте его вручную и откройте папку.";
    case Kind::folderFailed:
        return "Не удалось создать папку «" + core::printableText(path.filename().string()) + "».";
    case Kind::cancelled:
        return "Распаковка отменена.";
    }
    return {};
}

} // namespace quor::archive
