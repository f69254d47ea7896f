// SPDX-License-Identifier: LicenseRef-Quor
#include "library/FileIdentity.h"

#include <sys/stat.h>

namespace quor::library {

// Asks stat for the device and inode behind any symbolic links; a failed call, as for a dangling
// link, gives nothing.
std::optional<FileIdentity> FileIdentity::of(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace quor::library
