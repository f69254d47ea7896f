// SPDX-License-Identifier: LicenseRef-Quor
// Internal: reading and writing one comparison record file through the crash-safe JSON store.
#pragma once

#include "planning/PersistenceNotices.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <array>

#include <nlohmann/json.hpp>

namespace quor::comparison::detail {

/// The sentences of one kind of record file.
struct RecordFileTexts {
    const char* restoredFromBackup; ///< the file did not decode, its backup was opened
    const char* unreadable;         ///< neither the file nor its backup could be used
    const char* notSaved;           ///< a write failed; the previous file stays
};

using Accepts = std::function<bool(const nlohmann::json&)>;

/// The decoded file, the backup's (with a notice) when the file does not decode (it is
/// set aside as ".damaged-<unix time>"), nothing when there is no file or nothing usable.
std::optional<nlohmann::json> loadRecordFile(const std::filesystem::path& file, const Accepts& accepts,
                                             const RecordFileTexts& texts, planning::PersistenceNotices& notices);

/// Writes after a backup of a file that decodes; an undecodable file is set aside, never
/// copied over the backup. False with a notice on failure.
bool saveRecordFile(const std::filesystem::path& file, const nlohmann::json& value, const Accepts& accepts,
                    const RecordFileTexts& texts, planning::PersistenceNotices& notices);

/// Seconds since 2001-01-01 00:00:00 UTC now.
double nowSince2001();

/// Three finite numbers of an array, or nothing.
std::optional<std::array<double, 3>> vector3(const nlohmann::json& value);

} // namespace quor::comparison::detail
