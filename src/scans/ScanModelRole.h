// SPDX-License-Identifier: LicenseRef-Quor
// Which part of the mouth a scan model shows.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quor::scans {

/// The role of a model, stored as its text ("upper", "lower", "buccalLeft",
/// "buccalRight", "cbct", "additional").
enum class ScanModelRole { upper, lower, buccalLeft, buccalRight, cbct, additional };

namespace ScanModelRoles {
const std::array<ScanModelRole, 6>& all();
std::string_view text(ScanModelRole role);
/// The role of exactly one of the six texts (case-sensitive); nothing for others.
std::optional<ScanModelRole> fromText(std::string_view text);
/// The role a file name suggests: bite scans first (so "Upper_Bite_Left" is a bite
/// scan), then the upper and lower jaw words, Cyrillic included; never `cbct`.
ScanModelRole guess(std::string_view fileName);
} // namespace ScanModelRoles

} // namespace quor::scans
