// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/ImportsFolder.h"

#include "core/Uuid.h"
#include "platform/AppPaths.h"

#include <mutex>
#include <vector>

namespace quor::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view lockSuffix = ".lock";
constexpr int claimAttempts = 5;

struct ProcessFolder {
    std::mutex mutex;
    std::optional<ImportsFolder> claimed;
    std::optional<fs::path> fallback;

    // Caller holds the mutex.
    fs::path pathLocked()
    {
        if (claimed)
            return claimed->path();
        const fs::path root = AppPaths::importsFolder();
        claimed = ImportsFolder::claim(root);
        if (claimed)
            return claimed->path();
        // Nothing can be created there now; whoever writes there will say so.
        // The path stays private to this copy.
        if (!fallback)
            fallback = root / core::Uuid::random().toString();
        return *fallback;
    }
};

ProcessFolder& processFolder()
{
    static ProcessFolder* folder = new ProcessFolder; // held until the process ends
    return *folder;
}

} // namespace

fs::path ImportsFolder::current()
{
    ProcessFolder& folder = processFolder();
    std::lock_guard guard(folder.mutex);
    return folder.pathLocked();
}

void ImportsFolder::prepare()
{
    ProcessFolder& folder = processFolder();
    std::lock_guard guard(folder.mutex);
    removeUnclaimed(AppPaths::importsFolder()); // our own folder, if claimed, is locked and kept
    folder.pathLocked();
}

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

} // namespace quor::platform
