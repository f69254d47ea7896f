// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/RarExtractorError.h"

#include "core/Text.h"

namespace quor::archive {

RarExtractorError RarExtractorError::of(Kind kind)
{
    RarExtractorError error;
    error.kind = kind;
    return error;
}

RarExtractorError RarExtractorError::withText(Kind kind, std::string text)
{
    RarExtractorError error = of(kind);
    error.text = std::move(text);
    return error;
}

RarExtractorError RarExtractorError::withSize(Kind kind, std::uint64_t size)
{
    RarExtractorError error = of(kind);
    error.size = size;
    return error;
}

std::string RarExtractorError::message() const
{
    switch (kind) {
    case Kind::openFailed:
        return "Не удалось открыть RAR-архив: " + core::printableText(text);
    case Kind::extractFailed:
        return "Ошибка распаковки RAR: " + core::printableText(text);
    case Kind::archiveTooLarge:
        return "RAR распаковывается в слишком большой объём (" + std::to_string(size >> 30)
            + " ГБ). Возможно, архив-бомба. Распакуйте вручную.";
    case Kind::entryTooLarge:
        return "Файл внутри RAR слишком большой (" + std::to_string(size >> 20) + " МБ). Распакуйте архив вручную.";
    case Kind::unsafePath:
        return "RAR содержит небезопасный путь: " + core::printableText(text);
    case Kind::passwordProtected:
        return "RAR-архив защищён паролем. Откройте архив без пароля или обратитесь в клинику.";
    case Kind::folderFailed:
        return "Не удалось создать папку «" + core::printableText(path.filename().string()) + "».";
    case Kind::cancelled:
        return "Распаковка отменена.";
    }
    return {};
}

} // namespace quor::archive
