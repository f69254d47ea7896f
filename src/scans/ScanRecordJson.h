// SPDX-License-Identifier: LicenseRef-Quor
// The JSON form of scan records ("index.json", "scan.json").
#pragma once

#include "scans/ScanRecord.h"

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quor::scans::ScanRecordJson {

/// Fails (with an English detail for the log) when a transform or colour holds a
/// number that is not finite: such a record cannot be stored.
std::expected<nlohmann::json, std::string> encode(const ScanRecord& record);
std::expected<nlohmann::json, std::string> encodeIndex(const std::vector<ScanRecord>& records);

/// Strict reading: a missing required key, a wrong JSON type, a bad UUID, a date that
/// is not "YYYY-MM-DDTHH:MM:SS" with a zone (no fractions), an unknown kind, role or
/// format, a number that does not fit, or a path that leaves its folder fails the
/// whole document. Unknown keys are ignored; optional keys may be missing or null.
std::expected<ScanRecord, std::string> decode(const nlohmann::json& value);
std::expected<std::vector<ScanRecord>, std::string> decodeIndex(const nlohmann::json& value);

/// Pretty-printed text with sorted keys.
std::string text(const nlohmann::json& value);

/// ISO 8601 in the stored form (whole seconds, "Z"), and its strict reading.
std::string dateText(core::SystemTime time);
std::optional<core::SystemTime> parseDate(std::string_view text);

} // namespace quor::scans::ScanRecordJson
