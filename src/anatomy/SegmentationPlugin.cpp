// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/SegmentationPlugin.h"

#include "anatomy/AnatomyLog.h"
#include "platform/PluginLibrary.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace quor::anatomy {
namespace {

// Resolves where the network runtime and the model file lie, and loads a model by calling a
// function looked up by name in the plugin. The one-argument load passes the standard plugin path
// to the two-argument one, which checks the model file before it touches the plugin. Failures come
// back as an empty pointer, not as an exception of this code's own.
constexpr const char* kPluginName = "quor_segmentation_onnx.so";
constexpr const char* kEntryPoint = "quorLoadOnnxSegmentationModelV2";
using EntryPoint = SegmentationModel* (*)(const char* file);

} // namespace

std::filesystem::path segmentationPluginPath()
{
    return platform::PluginLibrary::pathOf(kPluginName);
}

std::unique_ptr<SegmentationModel> loadOnnxSegmentationModel(const std::filesystem::path& file,
                                                             const std::filesystem::path& plugin)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return nullptr;
    const auto entry = platform::PluginLibrary::entry<EntryPoint>(plugin, kEntryPoint);
    if (!entry) {
        anatomyLog("[Seg] " + entry.error().message("нейросети") + " — модель не загружена");
        return nullptr;
    }
    // The unique_ptr takes ownership of the raw pointer; a null from the entry point becomes an
    // empty result.
    return std::unique_ptr<SegmentationModel>((*entry)(file.c_str()));
}

std::unique_ptr<SegmentationModel> loadOnnxSegmentationModel(const std::filesystem::path& file)
{
    return loadOnnxSegmentationModel(file, segmentationPluginPath());
}

std::filesystem::path defaultSegmentationModelPath()
{
    // An empty variable counts as unset; a set one wins without a check that the file exists.
    if (const char* folder = std::getenv("QUOR_MODEL_DIR"); folder && *folder)
        return std::filesystem::path(folder) / "quorSeg.onnx";
    const std::filesystem::path executable = platform::PluginLibrary::runningProgram();
    if (!executable.empty()) {
        std::error_code error;
        // A program at /usr/bin/quor looks in /usr/share/quor/models.
        const std::filesystem::path installed = executable.parent_path().parent_path() / "share" / "quor" / "models" /
                                                "quorSeg.onnx";
        if (std::filesystem::is_regular_file(installed, error))
            return installed;
    }
    return std::filesystem::path(QUOR_SOURCE_MODEL_DIR) / "quorSeg.onnx";
}

} // namespace quor::anatomy
