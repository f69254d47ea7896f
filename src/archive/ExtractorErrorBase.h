// SPDX-License-Identifier: LicenseRef-Quor
// What the RAR, 7z and ZIP extractors' failures share: their makers and common sentences.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace quor::archive {

/// The makers of an extractor's failure type `Error` (which derives from this): each sets the
/// kind and the fields its name says, the rest stays empty.
template <typename Error>
struct ExtractorErrorBase {
    template <typename Kind>
    static Error of(Kind kind)
    {
        Error error;
        error.kind = kind;
        return error;
    }

    template <typename Kind>
    static Error withText(Kind kind, std::string text)
    {
        Error error = of(kind);
        error.text = std::move(text);
        return error;
    }

    template <typename Kind>
    static Error withSize(Kind kind, std::uint64_t size)
    {
        Error error = of(kind);
        error.size = size;
        return error;
    }

    template <typename Kind>
    static Error withFile(Kind kind, std::filesystem::path path, std::error_code fileError)
    {
        Error error = of(kind);
        error.path = std::move(path);
        error.fileError = fileError;
        return error;
    }
};

/// "Не удалось создать папку «<name>»." for the destination folder `path`.
std::string folderFailedText(const std::filesystem::path& path);
/// "Распаковка отменена."
std::string cancelledText();
/// "<subject> содержит небезопасный путь: <entry>", the entry name made printable.
std::string unsafePathText(std::string_view subject, const std::string& entry);
/// "<subject> распаковывается в слишком большой объём (<GiB> ГБ). Возможно, <bomb>. Распакуйте вручную."
std::string archiveTooLargeText(std::string_view subject, std::uint64_t bytes, std::string_view bomb);
/// "Файл внутри <format> слишком большой (<MiB> МБ). Распакуйте архив вручную."
std::string entryTooLargeText(std::string_view format, std::uint64_t bytes);

} // namespace quor::archive
