// SPDX-License-Identifier: LicenseRef-Quor
// The path tests every extractor applies to an entry name before anything is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quor::archive::EntryPath {

/// Standardizes a relative path the way the extractors place entries: a leading
/// tilde expression that names a home folder becomes that (absolute) folder, empty
/// and "." components vanish, each ".." removes the component before it (a ".."
/// with nothing before it stays) and a trailing "/" is dropped. Pure text work; the
/// only outside lookup is the user database for "~name".
std::string standardize(std::string_view path);

/// The ZIP rule: a name is unsafe when it is empty, holds a NUL byte, begins with "/"
/// or "\", has ":" as its second character, or standardizes to an empty path, an
/// absolute path or one whose first component is "..". A backslash elsewhere is an
/// ordinary character, and a name that merely begins with ".." ("..IM2.dcm") is safe.
/// Returns the standardized relative path, or nothing when unsafe.
std::optional<std::string> safeZipPath(std::string_view name);

/// The 7z and RAR rule: every "\" becomes "/" first, then the name is unsafe when
/// empty, holding a NUL byte, absolute, with ":" as its second character, or when it
/// standardizes to an empty path, an absolute path or one whose first component is
/// "..". Returns the standardized relative path, or nothing when unsafe.
std::optional<std::string> safeRelativePath(std::string_view name);

/// Whether a folder entry of this name stands for the destination folder itself: a
/// relative name without a NUL byte or drive colon that standardizes to nothing ("./",
/// "."; with `backslashSeparates`, the 7z and RAR reading, a backslash also separates).
/// Tar-style packers (bsdtar, the tar of Windows) list the folder they packed so, and
/// such a folder entry makes nothing; the safe-path tests above still refuse the name,
/// so a file of it stays unsafe.
bool namesDestinationFolder(std::string_view name, bool backslashSeparates);

} // namespace quor::archive::EntryPath
