// SPDX-License-Identifier: LicenseRef-Quor
// File names of the comparison's stored records.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quor::comparison {

/// A series UID as a file name part, escaped as the annotation files are ("/", "\", ":",
/// "%" and control characters as %XX), so no two series share a name; empty for an empty UID.
/// Plain DICOM UIDs stay as they are.
std::string seriesFileKey(std::string_view seriesUID);

/// A series UID as one half of a pair file's name: escaped as above and "_" as %5F.
std::string pairFileKey(std::string_view seriesUID);

/// "<base>__<overlay>.json": each part escaped as above and "_" as %5F too, so the first
/// "__" always separates the two series. Empty when either UID is empty.
std::string pairFileName(std::string_view baseUID, std::string_view overlayUID);

/// The two escaped parts of a pair file's name (also of its ".backup" and set-aside
/// ".damaged-..." copies), or nothing for another name.
std::optional<std::pair<std::string, std::string>> pairFileParts(std::string_view fileName);

} // namespace quor::comparison
