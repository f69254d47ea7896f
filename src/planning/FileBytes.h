// SPDX-License-Identifier: LicenseRef-Quor
// Reading a whole small file (private to planning and the stores built on it).
#pragma once

#include "core/JsonStore.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace quor::planning::detail {

/// The largest file a per-series store reads; its writes never go beyond it.
inline constexpr std::uint64_t kStoreFileLimit = core::JsonStore::defaultSizeLimit;

/// What reading a store's file found.
struct StoreFile {
    enum class Outcome {
        missing,    ///< no file there
        read,       ///< `bytes` holds it
        unreadable, ///< no permission, an I/O error, or no regular file (a pipe or device, never waited on)
        tooLarge,   ///< larger than any file a store writes: damaged, never read
    };
    Outcome outcome = Outcome::missing;
    std::string bytes;
};

inline StoreFile readStoreFile(const std::filesystem::path& path)
{
    auto bytes = core::JsonStore::readFile(path, kStoreFileLimit);
    if (!bytes)
        return {bytes.error().kind == core::JsonStoreError::Kind::readFailed ? StoreFile::Outcome::unreadable
                                                                              : StoreFile::Outcome::tooLarge,
                {}};
    if (!*bytes)
        return {};
    return {StoreFile::Outcome::read, std::move(**bytes)};
}

/// The file's bytes, or nothing when it cannot be opened or read (a folder in its
/// place, no permission, an I/O error), when it is no regular file (a pipe or device,
/// never waited on or read) or when it is larger than a store's file ever is.
inline std::optional<std::string> readFileBytes(const std::filesystem::path& path)
{
    StoreFile file = readStoreFile(path);
    if (file.outcome != StoreFile::Outcome::read)
        return std::nullopt;
    return std::move(file.bytes);
}

} // namespace quor::planning::detail
