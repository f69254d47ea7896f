// SPDX-License-Identifier: LicenseRef-Quor
// Folder names of the study library made from patient and study data.
#pragma once

#include <string>
#include <string_view>

namespace quor::library {

/// The folder name made from a person name or an identifier: "^" becomes a blank,
/// each of / \ : ? % * | < > " becomes "_", white space is trimmed at both ends,
/// an empty result is "unknown", and at most 80 characters are kept.
///
/// Beyond that, what comes from a file never decides where a folder goes:
/// control characters (NUL included) and bytes that are not UTF-8 become "_", a
/// leading "." becomes "_" (no ".", "..", hidden or temporary names), and the
/// result fits one file-name component (at most 255 bytes). The result is never
/// empty and never holds "/".
std::string folderSafeName(std::string_view text);

/// The patient folder: `folderSafeName` of the name, or of the patient ID when
/// the name is empty. Names the library reserves for itself ("Scans", the scan
/// library that shares the folder, and "study.json") get a "_" appended.
std::string patientFolderName(std::string_view patientName, std::string_view patientID);

/// The study folder: the study date ("nodate" when empty), "_", then the last 12
/// characters of the study UID. Normal values (digits and dots) pass unchanged;
/// separators, control characters and non-UTF-8 bytes become "_", a leading "."
/// becomes "_", and an overlong date is cut, so the result is one component inside
/// the patient folder.
std::string studyFolderName(std::string_view studyDate, std::string_view studyUID);

/// The folder of a series added to an existing study: "series_" and
/// `folderSafeName` of the last 12 characters of the series UID.
std::string seriesFolderName(std::string_view seriesUID);

/// The last `count` characters (code points) of UTF-8 text; all of it when shorter.
std::string lastCharacters(std::string_view text, std::size_t count);

} // namespace quor::library
