// SPDX-License-Identifier: LicenseRef-Quor
// Reading a whole small file (private to planning).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace quor::planning::detail {

/// The file's bytes, or nothing when it cannot be opened or read (a folder in its
/// place, no permission, an I/O error).
inline std::optional<std::string> readFileBytes(const std::filesystem::path& path)
{
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad())
            return std::nullopt;
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace quor::planning::detail
