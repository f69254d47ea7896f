// SPDX-License-Identifier: LicenseRef-Quor
// File URLs ("file:///...") for paths stored in settings and JSON.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quor::library {

/// "file://" followed by the absolute path with every byte outside the unreserved
/// set and "/" percent-encoded, so any path (also one that is not valid UTF-8)
/// survives a JSON string. A relative path is made absolute against the current
/// folder first.
std::string fileUrlFromPath(const std::filesystem::path& path);

/// The path of a "file://" URL (empty or "localhost" host); anything else, a
/// malformed escape or a path that is not absolute gives nothing.
std::optional<std::filesystem::path> pathFromFileUrl(std::string_view url);

} // namespace quor::library
