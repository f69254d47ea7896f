// SPDX-License-Identifier: LicenseRef-Quor
#include "library/RecentItem.h"

namespace quor::library {

// Resolves links before taking the identity, so path and identity describe the same target; a
// missing file or failed lookup gives no bookmark.
std::optional<FileBookmark> FileBookmark::make(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto real = std::filesystem::canonical(path, ec);
    if (ec)
        return std::nullopt;
    const auto identity = FileIdentity::of(real);
    if (!identity)
        return std::nullopt;
    return FileBookmark{real, *identity};
}

} // namespace quor::library
