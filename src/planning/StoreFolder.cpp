// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/StoreFolder.h"

namespace quor::planning {

std::optional<std::filesystem::path> storeFolder(const std::filesystem::path& folder, PersistenceNotices& notices,
                                                 const std::string& failure)
{
    if (folder.empty())
        return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        notices.post(failure);
        return std::nullopt;
    }
    return folder;
}

std::optional<platform::FolderLock> lockStoreFolder(const std::filesystem::path& folder)
{
    // The lock never follows a link: a store folder the user made a link is locked
    // where it really is, the same folder for every running copy.
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    return platform::FolderLock::acquire(error ? folder : real, std::chrono::seconds(10));
}

} // namespace quor::planning
