// SPDX-License-Identifier: LicenseRef-Quor
// Fixtures for the 7z tests: archives made with Debian's 7-Zip (7zz) at test time.
#pragma once

#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quor::test {

inline bool haveSevenZip()
{
    return std::system("command -v 7zz >/dev/null 2>&1") == 0;
}

/// Packs the folder `source` (its contents, not the folder itself) into `archive`
/// with extra 7zz switches; true on success.
inline bool sevenZip(const std::filesystem::path& source, const std::filesystem::path& archive,
                     const std::string& switches = "")
{
    const std::string command = "cd '" + source.string() + "' && 7zz a -bd -bso0 -bsp0 " + switches + " '"
        + archive.string() + "' . >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace quor::test
