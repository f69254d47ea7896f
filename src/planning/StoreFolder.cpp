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
    return platform::FolderLock::acquire(folder, std::chrono::seconds(10));
}

} // namespace quor::planning
