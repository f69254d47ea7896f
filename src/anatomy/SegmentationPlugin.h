// SPDX-License-Identifier: LicenseRef-Quor
// Where the segmentation runtime plugin lives and how a model is loaded through it.
#pragma once

#include "anatomy/SegmentationModel.h"

#include <filesystem>
#include <memory>

namespace quor::anatomy {

/// The network runtime (OpenCV's DNN module with its protobuf, BLAS and image
/// libraries) is the plugin "quor_segmentation_onnx.so", opened on the first model
/// load and kept for the rest of the run, so the program starts without it.
///
/// Its one place: "lib/quor" of the build folder for a program inside the build
/// folder, else "<prefix>/lib/quor" for a program installed in "<prefix>/bin". Never
/// a folder taken from the environment, the working folder or the user's files.
std::filesystem::path segmentationPluginPath();

/// Loads the model `file` through the plugin at `plugin`. Nothing, with a line in the
/// anatomy log, when the plugin is missing, is not trusted (not a regular file, owned
/// by neither the user nor root, or writable by others, or in a folder writable by
/// others) or has no entry point; nothing when the model itself does not load.
/// Thread-safe; a plugin that loaded once is not opened again.
std::unique_ptr<SegmentationModel> loadOnnxSegmentationModel(const std::filesystem::path& file,
                                                             const std::filesystem::path& plugin);

} // namespace quor::anatomy
