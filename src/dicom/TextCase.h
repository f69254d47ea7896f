// SPDX-License-Identifier: LicenseRef-Quor
// Upper- and lower-casing of UTF-8 text for the comparisons of the DICOM loader.
#pragma once

#include <string>
#include <string_view>

namespace quor::dicom::TextCase {

/// The text with ASCII, Latin-1 and Cyrillic letters in upper case; every other
/// character unchanged. Independent of the process locale, so keys built from
/// names compare alike on every machine. Malformed UTF-8 is returned unchanged.
std::string upper(std::string_view text);

/// The same for lower case.
std::string lower(std::string_view text);

} // namespace quor::dicom::TextCase
