// SPDX-License-Identifier: LicenseRef-Quor
// Short forms of patient names and the transliteration-tolerant name key.
#pragma once

#include <string>
#include <string_view>

namespace quor::library {

/// "IVANOV^IVAN^PETROVICH" -> "IVANOV I. P.": the first word whole, each further
/// word as its first character and "."; "—" when the name has no word. Pure.
std::string shortPatientName(std::string_view dicomName);

/// A key under which spellings of one name in Cyrillic and in the usual Latin
/// transliterations compare equal: "Щукин", "Schukin" and "Shchukin" all give
/// "shukin". Lower-cased, transliterated, normalised and with repeated letters
/// (not digits) collapsed. Pure; any thread.
std::string patientNameKey(std::string_view name);

} // namespace quor::library
