// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/ZipExtractorError.h"

#include "core/Text.h"

namespace quor::archive {

// Builds failure values and turns them into the Russian sentence shown to the user. Whoever
// creates a failure picks a kind and fills the fields that belong to it, here the two sizes on top
// of what the base's `of` sets; `message` later switches on the kind and reads just those fields.
// Names taken from an archive pass through `core::printableText` or a shared text helper before
// they enter a sentence.
ZipExtractorError ZipExtractorError::withSizes(Kind kind, std::uint64_t expected, std::uint64_t actual)
{
    ZipExtractorError error = of(kind);
    error.expected = expected;
    error.actual = actual;
    return error;
}

// The switch has no default, so a compiler can warn when a new kind lacks its sentence; a value
// outside the enum falls through to the empty string at the end.
std::string ZipExtractorError::message() const
{
    switch (kind) {
    case Kind::unsupportedMethod:
        return "Неподдерживаемый метод сжатия в архиве (" + std::to_string(method) + ").";
    case Kind::encrypted:
        return "Архив защищён паролем.";
    case Kind::decompressFailed:
        return "Не удалось распаковать: " + core::printableText(text);
    case Kind::writeFailed:
        // Shows the last path component alone, so the sentence stays short and leaves out the
        // folders above it; `fileError` is not part of the text.
        return "Не удалось записать «" + core::printableText(path.filename().string()) + "».";
    case Kind::unsafePath:
        return unsafePathText("Архив", text);
    case Kind::entryTooLarge:
        return "Слишком большой файл внутри архива (" + std::to_string(expected)
            + " байт). Возможно, архив битый или вредоносный.";
    case Kind::archiveTooLarge:
        return archiveTooLargeText("Архив", expected, "zip-bomb");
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
        return folderFailedText(path);
    case Kind::cancelled:
        return cancelledText();
    }
    return {};
}

} // namespace quor::archive
