// SPDX-License-Identifier: LicenseRef-Quor
// Where the program keeps its files, following the XDG base directories as
// QStandardPaths does on Linux, but without Qt so that engine code can use it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quor::platform {

/// The identifier of the program: the log subsystem and the name of its folders
/// under the user's data and cache folders.
inline constexpr char kAppIdentifier[] = "Marbelquist2";

/// Folder locations. Each function only builds the path; callers create folders.
namespace AppPaths {

/// The user's Documents folder: XDG_DOCUMENTS_DIR from $XDG_CONFIG_HOME/user-dirs.dirs,
/// else $HOME/Documents.
std::filesystem::path documentsFolder();

/// The Documents folder that the text of a user-dirs.dirs file names: the first
/// XDG_DOCUMENTS_DIR line whose value (quotes removed, a leading "$HOME" replaced
/// by `home`) is absolute. Nothing when there is none, or "$HOME" without a home.
std::optional<std::filesystem::path> documentsFromUserDirs(std::string_view text,
                                                          const std::optional<std::filesystem::path>& home);

/// The internal study library: Documents/"quorviewer".
std::filesystem::path studyLibraryFolder();

/// The application's data folder ("Application Support"): $XDG_DATA_HOME (else
/// ~/.local/share) plus "Marbelquist2".
std::filesystem::path applicationSupportFolder();

/// The user's cache folder: $XDG_CACHE_HOME, else ~/.cache; the temporary folder
/// when there is no home.
std::filesystem::path cachesFolder();

/// The import work folder: the cache folder, "Marbelquist2", "imports".
std::filesystem::path importsFolder();

} // namespace AppPaths

} // namespace quor::platform
