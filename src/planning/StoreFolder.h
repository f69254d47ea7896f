// SPDX-License-Identifier: LicenseRef-Quor
// The folder a per-series store keeps its files in.
#pragma once

#include "planning/PersistenceNotices.h"
#include "platform/FolderLock.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quor::planning {

/// The store's folder, created when missing. Nothing for an empty path; when the
/// folder cannot be made, `failure` is posted to `notices` and nothing is returned.
std::optional<std::filesystem::path> storeFolder(const std::filesystem::path& folder, PersistenceNotices& notices,
                                                 const std::string& failure);

/// The lock a store holds on its folder for one read-modify-write of a file in it,
/// from the read of the base record to the rename of the new file (and for the backup
/// copy between them). Another running copy of the program, or another thread, waits
/// its turn, so neither's changes are lost and their backup copies never meet. Each
/// hold lasts a few milliseconds; nothing when the folder cannot be opened or stays
/// locked for ten seconds.
std::optional<platform::FolderLock> lockStoreFolder(const std::filesystem::path& folder);

} // namespace quor::planning
