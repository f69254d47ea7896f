// SPDX-License-Identifier: LicenseRef-Quor
#include "library/ImportError.h"

namespace quor::library {

// Composes the Russian sentence by kind: the archive kinds quote text, noReadAccess shows only the
// file name from url, and unsupported uses neither.
std::string ImportError::message() const
{
    switch (kind) {
    case Kind::zipExtractFailed: {
        // The reader's sentence ends with its own full stop; the advice follows it.
        std::string reason = text;
        // The template adds its own full stop, so "bad header." would otherwise end in two. Empty
        // text fails this test, so pop_back never meets an empty string.
        if (reason.ends_with('.'))
            reason.pop_back();
        return "Архив не открылся: " + reason + ". Попробуйте распаковать его вручную и открыть папку.";
    }
    case Kind::rarExtractFailed:
        return "RAR-архив не открылся: " + text;
    case Kind::sevenZipExtractFailed:
        return "Архив 7z не открылся: " + text;
    case Kind::noReadAccess:
        return "Нет доступа к файлу «" + url.filename().string() +
               "». Проверьте права или скопируйте файлы на рабочий стол.";
    case Kind::unsupported:
        return "Не удалось определить тип файла. Откройте папку с DICOM, ZIP, RAR или 7z.";
    }
    return {};
}

} // namespace quor::library
