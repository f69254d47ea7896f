// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/SegmentationPlugin.h"

#include "anatomy/AnatomyLog.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace quor::anatomy {
namespace {

constexpr const char* kPluginName = "quor_segmentation_onnx.so";
constexpr const char* kEntryPoint = "quorLoadOnnxSegmentationModelV2";
using EntryPoint = SegmentationModel* (*)(const char* file);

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

std::string logName(const std::filesystem::path& plugin)
{
    // The log takes names, never paths.
    return plugin.filename().string();
}

EntryPoint openPlugin(const std::filesystem::path& plugin)
{
    std::error_code error;
    if (!std::filesystem::exists(plugin, error)) {
        anatomyLog("[Seg] модуль нейросети " + logName(plugin) + " не найден — модель не загружена");
        return nullptr;
    }
    if (!isTrusted(plugin, false) || !isTrusted(plugin.parent_path(), true)) {
        anatomyLog("[Seg] модуль нейросети " + logName(plugin) +
                   " отклонён: доступен для записи другим пользователям — модель не загружена");
        return nullptr;
    }
    // Kept open for the rest of the run: the runtime's worker threads outlive any one model.
    void* handle = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        anatomyLog("[Seg] модуль нейросети " + logName(plugin) + " не открылся — модель не загружена");
        return nullptr;
    }
    auto entry = reinterpret_cast<EntryPoint>(::dlsym(handle, kEntryPoint));
    if (!entry) {
        anatomyLog("[Seg] в модуле нейросети " + logName(plugin) + " нет точки входа — модель не загружена");
        ::dlclose(handle);
    }
    return entry;
}

EntryPoint pluginEntry(const std::filesystem::path& plugin)
{
    static std::mutex mutex;
    static std::map<std::filesystem::path, EntryPoint> opened;
    std::lock_guard lock(mutex);
    if (const auto found = opened.find(plugin); found != opened.end())
        return found->second;
    const EntryPoint entry = openPlugin(plugin);
    if (entry)
        opened.emplace(plugin, entry);
    return entry;
}

std::filesystem::path runningExecutable()
{
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable;
}

bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    const auto [folderEnd, pathEnd] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end();
}

} // namespace

std::filesystem::path segmentationPluginPath()
{
    const std::filesystem::path executable = runningExecutable();
    std::error_code error;
    const std::filesystem::path buildFolder = std::filesystem::weakly_canonical(QUOR_BUILD_DIR, error);
    if (!error && !executable.empty() && isInside(executable, buildFolder))
        return buildFolder / "lib" / "quor" / kPluginName;
    return executable.parent_path().parent_path() / "lib" / "quor" / kPluginName;
}

std::unique_ptr<SegmentationModel> loadOnnxSegmentationModel(const std::filesystem::path& file,
                                                             const std::filesystem::path& plugin)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return nullptr;
    const EntryPoint entry = pluginEntry(plugin);
    if (!entry)
        return nullptr;
    return std::unique_ptr<SegmentationModel>(entry(file.c_str()));
}

std::unique_ptr<SegmentationModel> loadOnnxSegmentationModel(const std::filesystem::path& file)
{
    return loadOnnxSegmentationModel(file, segmentationPluginPath());
}

std::filesystem::path defaultSegmentationModelPath()
{
    if (const char* folder = std::getenv("QUOR_MODEL_DIR"); folder && *folder)
        return std::filesystem::path(folder) / "quorSeg.onnx";
    const std::filesystem::path executable = runningExecutable();
    if (!executable.empty()) {
        std::error_code error;
        const std::filesystem::path installed = executable.parent_path().parent_path() / "share" / "quor" / "models" /
                                                "quorSeg.onnx";
        if (std::filesystem::is_regular_file(installed, error))
            return installed;
    }
    return std::filesystem::path(QUOR_SOURCE_MODEL_DIR) / "quorSeg.onnx";
}

} // namespace quor::anatomy
