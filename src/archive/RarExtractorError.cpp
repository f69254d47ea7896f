// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/RarExtractorError.h"

#include "core/Text.h"

namespace quor::archive {

// Turns a failure into one Russian sentence by its kind, reading only the field that kind fills;
// wording not special to RAR comes from shared helpers.
std::string RarExtractorError::message() const
{
    switch (kind) {
    case Kind::openFailed:
        return "Не удалось открыть RAR-архив: " + core::printableText(text);
    case Kind::extractFailed:
        return "Ошибка распаковки RAR: " + core::printableText(text);
    case Kind::archiveTooLarge:
        return archiveTooLargeText("RAR", size, "архив-бомба");
    case Kind::entryTooLarge:
        return entryTooLargeText("RAR", size);
    case Kind::unsafePath:
        return unsafePathText("RAR", text);
    case Kind::passwordProtected:
        return "RAR-архив защищён паролем. Откройте архив без пароля или обратитесь в клинику.";
    case Kind::folderFailed:
        return folderFailedText(path);
    case Kind::cancelled:
        return cancelledText();
    }
    // Each named kind returns above, so this is reached only when `kind` holds a value outside the
    // enumeration.
    return {};
}

} // namespace quor::archive
