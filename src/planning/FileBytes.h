// SPDX-License-Identifier: LicenseRef-Quor
// Reading a whole small file (private to planning).
#pragma once

#include "core/JsonStore.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace quor::planning::detail {

/// The file's bytes, or nothing when it cannot be opened or read (a folder in its
/// place, no permission, an I/O error), when it is no regular file (a pipe or device,
/// never waited on or read) or when it is larger than a store's file ever is.
inline std::optional<std::string> readFileBytes(const std::filesystem::path& path)
{
    auto bytes = core::JsonStore::readFile(path);
    if (!bytes || !*bytes)
        return std::nullopt;
    return std::move(**bytes);
}

} // namespace quor::planning::detail
