// SPDX-License-Identifier: LicenseRef-Quor
// The identifier under which scans and library studies of one patient meet.
#pragma once

#include <string>
#include <string_view>

namespace quor::library {

/// The patient ID trimmed of white space ("UNKNOWN" when that leaves nothing),
/// the character U+001F, then the name with "^" as blanks, split at white space
/// with empty pieces dropped, joined by single blanks and upper-cased. Equal
/// identifiers put files and manifests under one patient node.
std::string patientIdentifier(std::string_view patientID, std::string_view patientName);

} // namespace quor::library
