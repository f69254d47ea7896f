// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/FileErrorText.h"

#include <cerrno>

namespace quor::platform {

std::string describeFileError(std::error_code error)
{
    // The values below are errno numbers, which have that meaning only in these two categories.
    // The same number from another category could be a different error, so it gets the general
    // phrase without a code.
    if (error.category() != std::generic_category() && error.category() != std::system_category())
        return "ошибка файловой системы";
    switch (error.value()) {
    case ENOSPC:
    case EDQUOT:
        return "на диске не хватает места";
    case EFBIG:
        return "файл слишком велик для этого диска";
    case EACCES:
    case EPERM:
        return "нет доступа к файлу или папке";
    case EROFS:
        return "диск доступен только для чтения";
    case ENOENT:
        return "файл или папка не найдены";
    case EEXIST:
    case ENOTDIR:
    case EISDIR:
    case ELOOP:
        return "на месте файла уже есть другой файл, папка или ссылка";
    case ENAMETOOLONG:
        return "слишком длинное имя файла";
    case EIO:
        return "ошибка ввода-вывода";
    case ENOMEM:
        return "не хватило памяти";
    // Value 0 also lands here and would read as an error with code 0, so callers pass only real
    // failures.
    default:
        return "ошибка файловой системы (код " + std::to_string(error.value()) + ")";
    }
}

} // namespace quor::platform
