// SPDX-License-Identifier: LicenseRef-Quor
#include "library/ImportsFolder.h"

#include "core/Uuid.h"

#include <vector>

namespace quor::library {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view lockSuffix = ".lock";
constexpr int claimAttempts = 5;

} // namespace

std::optional<ImportsFolder> ImportsFolder::claim(const fs::path& root)
{
    std::error_code ec;
    fs::create_directories(root, ec);
    for (int attempt = 0; attempt < claimAttempts; ++attempt) {
        const std::string id = core::Uuid::random().toString();
        // The lock exists before the folder, so a folder without a lock file
        // beside it is always abandoned.
        auto lock = FileLock::acquire(root / (id + std::string(lockSuffix)));
        if (!lock)
            continue;
        const fs::path folder = root / id;
        if (!fs::create_directory(folder, ec) || ec) {
            lock->removeFileAndRelease();
            return std::nullopt;
        }
        return ImportsFolder(folder, std::move(*lock));
    }
    return std::nullopt;
}

void ImportsFolder::removeUnclaimed(const fs::path& root)
{
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.push_back(*it);
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        std::error_code statusError;
        const bool isDirectory = fs::is_directory(entry.symlink_status(statusError));
        if (!isDirectory && name.ends_with(lockSuffix)) {
            auto lock = FileLock::acquireExisting(entry.path());
            if (!lock)
                continue; // a running copy holds it (or it is not ours to judge)
            std::error_code removeError;
            fs::remove_all(root / name.substr(0, name.size() - lockSuffix.size()), removeError);
            lock->removeFileAndRelease();
            continue;
        }
        if (isDirectory && fs::exists(root / (name + std::string(lockSuffix)), statusError))
            continue; // judged by its lock file
        std::error_code removeError;
        fs::remove_all(entry.path(), removeError);
    }
}

} // namespace quor::library
