// SPDX-License-Identifier: LicenseRef-Quor
// Names, markers and validity rules of the X-ray library folder, its backups and
// its patient exports.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "core/Uuid.h"
#include "xray/XRayRecords.h"

namespace quor::xray {

/// The whole content of a backup's "format.txt": 19 bytes, no line break.
inline constexpr std::string_view backupMarkerText = "Quor XRay Library 1";
inline constexpr std::string_view backupMarkerFileName = "format.txt";
inline constexpr std::string_view patientFileName = "patient.json";
inline constexpr std::string_view entryFileName = "image.json";
inline constexpr std::string_view imagesFolderName = "images";
/// A stored sensor frame: 576 x 846 little-endian 16-bit samples, no header.
inline constexpr std::uint64_t sensorSourceByteCount = 974'592;

/// `fileSystem` carries the system's own reason in the error's detail; `cancelled`
/// ends a load that a newer one superseded (its caller drops it unseen).
enum class XRayLibraryFailure {
    emptyName,
    /// A store given no source bytes (or a sensor frame of the wrong size): nothing
    /// that a later load could open is ever written.
    emptySource,
    missingPatient,
    unreadableImage,
    invalidArchive,
    invalidBackup,
    fileSystem,
    cancelled,
};

/// The Russian sentence shown for a library failure.
std::string_view failureMessage(XRayLibraryFailure failure);

/// A library failure, with the decoder's own words when a record did not decode.
struct XRayLibraryError {
    XRayLibraryFailure failure = XRayLibraryFailure::invalidArchive;
    std::string detail;
    /// `detail` when there is one, else the failure's sentence.
    std::string message() const;
    bool operator==(const XRayLibraryError&) const = default;
};

/// A `fileSystem` failure whose detail is the Russian sentence with the system's
/// reason in Russian words ("... : диск доступен только для чтения."): the user reads
/// it, and the system's own text is English.
XRayLibraryError fileSystemError(std::error_code error);

/// True when a directory entry may be a card or image folder: not hidden and
/// named by a UUID (either case). Staging ".pending-" and ".removed-" folders never are.
bool isRecordFolderName(std::string_view name);

/// True when `bytes` are exactly the backup marker text.
bool isBackupMarker(std::span<const std::uint8_t> bytes);

/// Decodes "patient.json" of the folder `folderName`; its id in canonical upper-case
/// form must equal the folder name exactly (a lower-case folder name never does).
std::expected<XRayPatient, XRayLibraryError> readPatientRecord(std::string_view json, std::string_view folderName);
/// The same for "image.json" in an image folder.
std::expected<XRayLibraryEntry, XRayLibraryError> readEntryRecord(std::string_view json, std::string_view folderName);

inline constexpr std::string_view stagingFolderPrefix = ".pending-";
inline constexpr std::string_view removalFolderPrefix = ".removed-";
/// ".pending-<UUID>": the staging name of an image, a card copy or a backup.
std::string stagingFolderName(const core::Uuid& uuid);
/// ".removed-<UUID>": the name an image folder takes before it is deleted.
std::string removalFolderName(const core::Uuid& uuid);
/// "Quor-XRay-Backup-" and the first 8 characters of the staging UUID.
std::string backupFolderName(const core::Uuid& stagingUuid);
/// ".quor-<UUID>": the staging name of a patient export.
std::string exportStagingFolderName(const core::Uuid& uuid);
/// "Quor-XRay-" and the first 8 characters of the export's staging UUID.
std::string exportFolderName(const core::Uuid& stagingUuid);
/// The numbered file of an export: "%03d." followed by the extension ("001.png").
std::string exportFileName(int number, std::string_view extension);

} // namespace quor::xray
