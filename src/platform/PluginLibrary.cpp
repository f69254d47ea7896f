// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/PluginLibrary.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

namespace quor::platform {
namespace {

/// Whether `gid` is the private group of `owner`: the owner's primary group, named as
/// the owner, with no other members.
bool isPrivateGroup(gid_t gid, uid_t owner)
{
    std::vector<char> buffer(16384);
    passwd user{};
    passwd* foundUser = nullptr;
    if (::getpwuid_r(owner, &user, buffer.data(), buffer.size(), &foundUser) != 0 || !foundUser ||
        user.pw_gid != gid)
        return false;
    const std::string name = user.pw_name;
    std::vector<char> groupBuffer(16384);
    group entry{};
    group* foundGroup = nullptr;
    if (::getgrgid_r(gid, &entry, groupBuffer.data(), groupBuffer.size(), &foundGroup) != 0 || !foundGroup ||
        name != entry.gr_name)
        return false;
    for (char** member = entry.gr_mem; member && *member; ++member)
        if (name != *member)
            return false;
    return true;
}

/// Owned by the user or root and writable by nobody else; the reason when not.
std::optional<PluginError::Distrust> distrust(const struct stat& status, bool folder)
{
    using Distrust = PluginError::Distrust;
    if (folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode))
        return Distrust::notRegularFile;
    if (status.st_uid != 0 && status.st_uid != ::geteuid())
        return folder ? Distrust::foreignFolder : Distrust::foreignOwner;
    const bool groupWrites = (status.st_mode & S_IWGRP) != 0 && !isPrivateGroup(status.st_gid, status.st_uid);
    if ((status.st_mode & S_IWOTH) != 0 || groupWrites)
        return folder ? Distrust::folderWritable : Distrust::writable;
    return std::nullopt;
}

std::optional<PluginError::Distrust> folderDistrust(const std::filesystem::path& folder)
{
    struct stat status {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &status) != 0)
        return PluginError::Distrust::notRegularFile;
    return distrust(status, true);
}

/// A descriptor closed when it goes out of scope unless kept.
struct OpenedFile {
    int fd;
    ~OpenedFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

/// The loaded plugin at `plugin` (a dlopen handle).
std::expected<void*, PluginError> open(const std::filesystem::path& plugin)
{
    // Errors carry names, never paths: they end up in logs and alerts.
    const auto failure = [&plugin](PluginError::Kind kind, PluginError::Distrust why = {}) {
        return std::unexpected(PluginError{kind, plugin.filename().string(), why});
    };
    // O_NONBLOCK: a pipe in the plugin's place is refused, not waited on.
    OpenedFile file{::open(plugin.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0)
        return failure(errno == ENOENT || errno == ENOTDIR ? PluginError::Kind::missing
                                                           : PluginError::Kind::notLoadable);
    struct stat status {};
    if (::fstat(file.fd, &status) != 0)
        return failure(PluginError::Kind::notLoadable);
    if (const auto why = distrust(status, false))
        return failure(PluginError::Kind::untrusted, *why);
    // The folder the path names and the folder of the file actually opened (a link
    // may lead elsewhere): whoever may change either could put another file there.
    const std::string descriptorPath = "/proc/self/fd/" + std::to_string(file.fd);
    std::error_code error;
    const std::filesystem::path opened = std::filesystem::read_symlink(descriptorPath, error);
    if (error)
        return failure(PluginError::Kind::notLoadable);
    for (const std::filesystem::path& folder : {plugin.parent_path(), opened.parent_path()})
        if (const auto why = folderDistrust(folder))
            return failure(PluginError::Kind::untrusted, *why);
    // The loader maps the very file checked above. Kept open for the rest of the run:
    // a plugin's threads and objects may outlive any one call. So is the descriptor:
    // the loader knows the plugin by the descriptor's name, which no other file may
    // take over while the plugin stays loaded.
    void* handle = ::dlopen(descriptorPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return failure(PluginError::Kind::notLoadable);
    file.fd = -1;
    return handle;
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
        switch (distrust) {
        case Distrust::writable:
            return "модуль " + named + " отклонён: доступен для записи другим пользователям";
        case Distrust::folderWritable:
            return "модуль " + named + " отклонён: его папка доступна для записи другим пользователям";
        case Distrust::foreignOwner:
            return "модуль " + named + " отклонён: принадлежит другому пользователю";
        case Distrust::foreignFolder:
            return "модуль " + named + " отклонён: его папка принадлежит другому пользователю";
        case Distrust::notRegularFile:
            return "модуль " + named + " отклонён: это не обычный файл";
        }
        break;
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
    static std::map<std::filesystem::path, void*> opened;
    std::lock_guard lock(mutex);
    auto found = opened.find(plugin);
    if (found == opened.end()) {
        auto handle = open(plugin);
        if (!handle)
            return std::unexpected(handle.error());
        found = opened.emplace(plugin, *handle).first;
    }
    void* entry = ::dlsym(found->second, symbol);
    if (!entry)
        return std::unexpected(PluginError{PluginError::Kind::noEntryPoint, plugin.filename().string()});
    return entry;
}

} // namespace quor::platform
