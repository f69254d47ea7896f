// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/ZipExtractorError.h"

#include "core/Text.h"

namespace quor::archive {

ZipExtractorError ZipExtractorError::of(Kind kind)
{
    ZipExtractorError error;
    error.kind = kind;
    return error;
}

ZipExtractorError ZipExtractorError::withText(Kind kind, std::string text)
{
    ZipExtractorError error = of(kind);
    error.text = std::move(text);
    return error;
}

ZipExtractorError ZipExtractorError::withSizes(Kind kind, std::uint64_t expected, std::uint64_t actual)
{
    ZipExtractorError error = of(kind);
    error.expected = expected;
    error.actual = actual;
    return error;
}

ZipExtractorError ZipExtractorError::withFile(Kind kind, std::filesystem::path path, std::error_code fileError)
{
    ZipExtractorError error = of(kind);
    error.path = std::move(path);
    error.fileError = fileError;
    return error;
}

std::string ZipExtractorError::message() const
{
    switch (kind) {
    case Kind::unsupportedMethod:
        return "Неподдерживаемый метод сжатия в архиве (" + std::to_string(method) + ").";
    case Kind::decompressFailed:
        return "Не удалось распаковать: " + core::printableText(text);
    case Kind::writeFailed:
        return "Не удалось записать «" + core::printableText(path.filename().string()) + "».";
    case Kind::unsafePath:
        return "Архив содержит небезопасный путь: " + core::printableText(text);
    case Kind::entryTooLarge:
        return "Слишком большой файл внутри архива (" + std::to_string(expected)
            + " байт). Возможно, архив битый или вредоносный.";
    case Kind::archiveTooLarge:
        return "Архив распаковывается в слишком большой объём (" + std::to_string(expected >> 30)
            + " ГБ). Возможно, zip-bomb. Распакуйте вручную.";
    case Kind::duplicateEntry:
        return "В архиве несколько файлов с именем «" + core::printableText(text) + "».";
    case Kind::sizeMismatch:
        return "Повреждённый ZIP: размер распакованного файла не совпадает с заголовком (ожидалось "
            + std::to_string(expected) + ", получено " + std::to_string(actual) + " байт).";
    case Kind::crcMismatch:
        return "Повреждённый ZIP: контрольная сумма файла не совпадает.";
    case Kind::notZip:
        return "Файл не похож на ZIP-архив.";
    case Kind::truncated:
        return "Архив обрезан или повреждён.";
    case Kind::zip64NotSupported:
        return "Архив использует неподдерживаемую структуру ZIP64. Распакуйте его вручную или создайте ZIP меньшего размера.";
    case Kind::readFailed:
        return "Не удалось прочитать архив «" + core::printableText(path.filename().string()) + "».";
    case Kind::folderFailed:
        return "Не удалось создать папку «" + core::printableText(path.filename().string()) + "».";
    case Kind::cancelled:
        return "Распаковка отменена.";
    }
    return {};
}

} // namespace quor::archive
