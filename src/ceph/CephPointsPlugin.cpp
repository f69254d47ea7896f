// SPDX-License-Identifier: LicenseRef-Quor
// Loading the landmark network through its runtime plugin.
#include "ceph/CephLandmarkDetector.h"
#include "onnx/OnnxMetadata.h"

#include "platform/PluginLibrary.h"

#include <cstdlib>
#include <system_error>

namespace quor::ceph::CephLandmarkDetector {
namespace {

// Locates the landmark network's file and loads it through a plugin found by name at run time. The
// path is sought in the folder named by the environment, then in the install tree, then in the
// source tree. Loading checks the file, its metadata and the plugin in that order and returns the
// first failure.
constexpr const char* kPluginName = "quor_ceph_onnx.so";
constexpr const char* kEntryPoint = "quorLoadCephPointsModelV1";
constexpr const char* kModelFile = "CephPointsNet.onnx";
using EntryPoint = CephPointsModel* (*)(const char* file);

} // namespace

std::filesystem::path defaultModelPath()
{
    // A non-empty variable wins without a look at the disk, so a wrong folder surfaces as
    // modelMissing in loadModelFile instead of falling back to another copy.
    if (const char* folder = std::getenv("QUOR_MODEL_DIR"); folder && *folder)
        return std::filesystem::path(folder) / kModelFile;
    const std::filesystem::path executable = platform::PluginLibrary::runningProgram();
    if (!executable.empty()) {
        std::error_code error;
        // Two steps up from the program: /opt/quor/bin/quor leads to /opt/quor/share/quor/models.
        const auto installed = executable.parent_path().parent_path() / "share" / "quor" / "models" / kModelFile;
        if (std::filesystem::is_regular_file(installed, error))
            return installed;
    }
    return std::filesystem::path(QUOR_SOURCE_MODEL_DIR) / kModelFile;
}

std::expected<LoadedModel, Failure> loadModelFile(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return std::unexpected(Failure::modelMissing);
    auto metadata = onnx::onnxMetadataPropsOfFile(file);
    if (!metadata)
        return std::unexpected(Failure::modelMetadata);
    const auto entry =
        platform::PluginLibrary::entry<EntryPoint>(platform::PluginLibrary::pathOf(kPluginName), kEntryPoint);
    if (!entry)
        return std::unexpected(Failure::modelLoad);
    // Ownership of the plugin's raw pointer starts here. The model's code lives in the plugin,
    // which must stay loaded until the model is destroyed.
    std::unique_ptr<CephPointsModel> model((*entry)(file.c_str()));
    if (!model)
        return std::unexpected(Failure::modelLoad);
    return LoadedModel{std::move(model), std::move(*metadata)};
}

std::expected<LoadedModel, Failure> loadInstalledModel() { return loadModelFile(defaultModelPath()); }

} // namespace quor::ceph::CephLandmarkDetector
