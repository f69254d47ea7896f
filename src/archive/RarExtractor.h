// SPDX-License-Identifier: LicenseRef-Quor
// Unpacks a RAR archive into a folder once every entry has passed its tests.
#pragma once

#include "archive/ArchiveLimits.h"
#include "archive/RarExtractorError.h"

#include <expected>
#include <filesystem>
#include <stop_token>
#include <string_view>

namespace quor::archive {

/// Stateless; runs on the calling thread. The password test, the path test of every
/// name (a missing name counts as an empty, hence unsafe, one) and hard-link target,
/// and the declared sizes are all checked before anything is extracted, so a refused
/// archive leaves the destination empty. During extraction the bytes actually
/// produced are counted too.
namespace RarExtractor {

/// Extracts into `destination` (created with its parents). `progress` gets (1, 1)
/// once, after a successful extraction. A failure during extraction leaves what was
/// written for the caller to remove.
[[nodiscard]] std::expected<void, RarExtractorError> extract(const std::filesystem::path& archive,
                                                             const std::filesystem::path& destination,
                                                             const ProgressReceiver& progress = {},
                                                             std::stop_token cancel = {});

/// Nothing when `name` is safe, else `unsafePath` with the name as read.
[[nodiscard]] std::expected<void, RarExtractorError> validateEntryName(std::string_view name);

} // namespace RarExtractor

} // namespace quor::archive
