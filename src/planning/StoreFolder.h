// SPDX-License-Identifier: LicenseRef-Quor
// The folder a per-series store keeps its files in.
#pragma once

#include "planning/PersistenceNotices.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quor::planning {

/// The store's folder, created when missing. Nothing for an empty path; when the
/// folder cannot be made, `failure` is posted to `notices` and nothing is returned.
std::optional<std::filesystem::path> storeFolder(const std::filesystem::path& folder, PersistenceNotices& notices,
                                                 const std::string& failure);

} // namespace quor::planning
