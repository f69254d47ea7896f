// SPDX-License-Identifier: LicenseRef-Quor
#include "core/PathText.h"

#include "core/Text.h"

namespace quor::core {

// Passes the path's native bytes through validUtf8, with no locale conversion between.
std::string pathText(const std::filesystem::path& path)
{
    return validUtf8(path.native());
}

} // namespace quor::core
