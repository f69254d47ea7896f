// SPDX-License-Identifier: LicenseRef-Quor
#include "xray/XRayLibraryFormat.h"

#include "archive/FileErrorText.h"

#include <algorithm>
#include <cstdio>

#include "xray/XRayRecordCodec.h"

namespace quor::xray {

namespace {

// Turns record text into checked records, and identifiers and failures into names and Russian
// sentences, without touching the disk. Both record readers decode first and hand the result to
// one shared check, which ties a record to the folder it was found in. A decoding failure carries
// the decoder's message as its detail, while an id mismatch leaves the detail empty, so the shown
// message falls back to the failure's fixed sentence. Staging and removal names carry the full
// UUID, finished folders just its first eight characters.
std::string firstEight(const core::Uuid& uuid)
{
    return uuid.toString().substr(0, 8);
}

template <typename Record>
std::expected<Record, XRayLibraryError> checkedRecord(std::expected<Record, XRayDecodeError> decoded,
                                                      std::string_view folderName)
{
    if (!decoded)
        return std::unexpected(XRayLibraryError{XRayLibraryFailure::invalidArchive, decoded.error().message});
    // A record that decodes well is still refused when it sits in another UUID's folder, for
    // instance after a folder was copied under a new name.
    if (decoded->id.toString() != folderName)
        return std::unexpected(XRayLibraryError{XRayLibraryFailure::invalidArchive, {}});
    return std::move(*decoded);
}

} // namespace

std::string_view failureMessage(XRayLibraryFailure failure)
{
    switch (failure) {
    case XRayLibraryFailure::emptyName:
        return "Введите имя пациента.";
    case XRayLibraryFailure::emptySource:
        return "Нет данных изображения.";
    case XRayLibraryFailure::missingPatient:
        return "Не удалось найти карточку пациента.";
    case XRayLibraryFailure::unreadableImage:
        return "Повреждён файл снимка в библиотеке.";
    case XRayLibraryFailure::invalidArchive:
        return "Не удалось прочитать индекс библиотеки.";
    case XRayLibraryFailure::invalidBackup:
        return "Выберите папку резервной копии, созданную в режиме «Рентген».";
    case XRayLibraryFailure::fileSystem:
        return "Не удалось обратиться к файлам библиотеки.";
    case XRayLibraryFailure::cancelled:
        return "Загрузка отменена.";
    }
    return {};
}

XRayLibraryError fileSystemError(std::error_code error)
{
    // The sentence has to end in a one-byte full stop: the Cyrillic letters take two bytes each in
    // UTF-8, so cutting one byte off a letter would break the text.
    std::string_view sentence = failureMessage(XRayLibraryFailure::fileSystem);
    sentence.remove_suffix(1); // the full stop, put after the reason
    return {XRayLibraryFailure::fileSystem, std::string(sentence) + ": " + archive::describeFileError(error) + "."};
}

std::string XRayLibraryError::message() const
{
    return detail.empty() ? std::string(failureMessage(failure)) : detail;
}

bool isRecordFolderName(std::string_view name)
{
    // The empty test has to come first, since front() on an empty view is undefined.
    return !name.empty() && name.front() != '.' && core::Uuid::parse(name).has_value();
}

bool isBackupMarker(std::span<const std::uint8_t> bytes)
{
    // Lengths are compared too, so the marker followed by a line break does not match.
    return std::ranges::equal(bytes, backupMarkerText,
                              [](std::uint8_t byte, char c) { return byte == static_cast<std::uint8_t>(c); });
}

std::expected<XRayPatient, XRayLibraryError> readPatientRecord(std::string_view json, std::string_view folderName)
{
    return checkedRecord(decodePatient(json), folderName);
}

std::expected<XRayLibraryEntry, XRayLibraryError> readEntryRecord(std::string_view json, std::string_view folderName)
{
    return checkedRecord(decodeEntry(json), folderName);
}

std::string stagingFolderName(const core::Uuid& uuid)
{
    return std::string(stagingFolderPrefix) + uuid.toString();
}
std::string removalFolderName(const core::Uuid& uuid)
{
    return std::string(removalFolderPrefix) + uuid.toString();
}
std::string backupFolderName(const core::Uuid& stagingUuid)
{
    return "Quor-XRay-Backup-" + firstEight(stagingUuid);
}
std::string exportStagingFolderName(const core::Uuid& uuid)
{
    return ".quor-" + uuid.toString();
}
std::string exportFolderName(const core::Uuid& stagingUuid)
{
    return "Quor-XRay-" + firstEight(stagingUuid);
}

std::string exportFileName(int number, std::string_view extension)
{
    char digits[16];
    // Three is a minimum width: 7 gives "007" and 1000 gives "1000", so names stop sorting in
    // numeric order past 999. The extension comes without its dot.
    std::snprintf(digits, sizeof digits, "%03d", number);
    return std::string(digits) + "." + std::string(extension);
}

} // namespace quor::xray
