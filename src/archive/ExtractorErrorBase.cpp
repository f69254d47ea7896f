// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/ExtractorErrorBase.h"

#include "core/Text.h"

namespace quor::archive {

// Builds user-facing Russian sentences by plain concatenation; names taken from a path or an
// archive go through core::printableText first, while the subject, format and bomb wordings are
// inserted as given.
std::string folderFailedText(const std::filesystem::path& path)
{
    return "Не удалось создать папку «" + core::printableText(path.filename().string()) + "».";
}

std::string cancelledText()
{
    return "Распаковка отменена.";
}

std::string unsafePathText(std::string_view subject, const std::string& entry)
{
    return std::string(subject) + " содержит небезопасный путь: " + core::printableText(entry);
}

std::string archiveTooLargeText(std::string_view subject, std::uint64_t bytes, std::string_view bomb)
{
    // The shift drops the remainder: 2'684'354'560 bytes (2.5 GiB) print as 2, and less than 1 GiB
    // prints as 0.
    return std::string(subject) + " распаковывается в слишком большой объём (" + std::to_string(bytes >> 30)
        + " ГБ). Возможно, " + std::string(bomb) + ". Распакуйте вручную.";
}

std::string entryTooLargeText(std::string_view format, std::uint64_t bytes)
{
    // Whole MiB, rounded down: 1'572'864 bytes print as 1.
    return "Файл внутри " + std::string(format) + " слишком большой (" + std::to_string(bytes >> 20)
        + " МБ). Распакуйте архив вручную.";
}

} // namespace quor::archive
