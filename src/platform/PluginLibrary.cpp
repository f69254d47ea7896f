// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/PluginLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

namespace quor::platform {
namespace {

/// Owned by the user or root and writable by nobody else.
bool isTrusted(const std::filesystem::path& path, bool folder)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    if (folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode))
        return false;
    if (status.st_uid != 0 && status.st_uid != ::geteuid())
        return false;
    return (status.st_mode & S_IWOTH) == 0;
}

std::expected<void*, PluginError> open(const std::filesystem::path& plugin, const char* symbol)
{
    // Errors carry names, never paths: they end up in logs and alerts.
    const auto failure = [&plugin](PluginError::Kind kind) {
        return std::unexpected(PluginError{kind, plugin.filename().string()});
    };
    std::error_code error;
    if (!std::filesystem::exists(plugin, error))
        return failure(PluginError::Kind::missing);
    if (!isTrusted(plugin, false) || !isTrusted(plugin.parent_path(), true))
        return failure(PluginError::Kind::untrusted);
    // Kept open for the rest of the run: a plugin's threads and objects may outlive any one call.
    void* handle = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return failure(PluginError::Kind::notLoadable);
    void* entry = ::dlsym(handle, symbol);
    if (!entry) {
        ::dlclose(handle);
        return failure(PluginError::Kind::noEntryPoint);
    }
    return entry;
}

bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    const auto [folderEnd, pathEnd] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end();
}

} // namespace

std::string PluginError::message(std::string_view purpose) const
{
    const std::string named = (purpose.empty() ? std::string() : std::string(purpose) + " ") + plugin;
    switch (kind) {
    case Kind::missing:
        return "модуль " + named + " не найден";
    case Kind::untrusted:
        return "модуль " + named + " отклонён: доступен для записи другим пользователям";
    case Kind::notLoadable:
        return "модуль " + named + " не открылся";
    case Kind::noEntryPoint:
        return "в модуле " + named + " нет точки входа";
    }
    return "модуль " + named + " недоступен";
}

std::filesystem::path PluginLibrary::runningProgram()
{
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable;
}

std::filesystem::path PluginLibrary::pathOf(std::string_view fileName)
{
    const std::filesystem::path executable = runningProgram();
    std::error_code error;
    const std::filesystem::path buildFolder = std::filesystem::weakly_canonical(QUOR_BUILD_DIR, error);
    if (!error && !executable.empty() && isInside(executable, buildFolder))
        return buildFolder / "lib" / "quor" / fileName;
    return executable.parent_path().parent_path() / "lib" / "quor" / fileName;
}

std::expected<void*, PluginError> PluginLibrary::entryPoint(const std::filesystem::path& plugin, const char* symbol)
{
    static std::mutex mutex;
    static std::map<std::pair<std::filesystem::path, std::string>, void*> opened;
    std::lock_guard lock(mutex);
    const auto key = std::make_pair(plugin, std::string(symbol));
    if (const auto found = opened.find(key); found != opened.end())
        return found->second;
    auto entry = open(plugin, symbol);
    if (entry)
        opened.emplace(key, *entry);
    return entry;
}

} // namespace quor::platform
