// SPDX-License-Identifier: LicenseRef-Quor
// The segmentation network behind one small interface, so the runtime can change.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quor::anatomy {

/// One prediction of the network for three neighbouring slices: scores of the 84
/// classes and of the 6 parts of every window cell, planar (channel c of cell j
/// at c * 65536 + j). The highest score wins; scores need not be probabilities.
/// The spans view storage of the model that made them (a slice's scores run to
/// tens of megabytes, so they are not copied out) and stay valid until that
/// model's next `predict` or its end.
struct SegmentationScores {
    std::span<const float> probs;
    std::span<const float> parts;
};

/// A loaded segmentation network. `predict` takes [1, 3, 256, 256] values in
/// 0...1 (channel, row, column) and gives the scores; nothing when the run fails
/// or an output is missing or has the wrong size. One instance is used by one
/// thread at a time.
class SegmentationModel {
public:
    static constexpr int kSide = 256;
    static constexpr std::size_t kCells = 65536;
    static constexpr int kClasses = 84;
    static constexpr int kParts = 6;

    virtual ~SegmentationModel() = default;
    virtual std::optional<SegmentationScores> predict(std::span<const float> slices) = 0;
};

/// Loads an ONNX model with OpenCV's DNN module (input "slices", outputs "probs"
/// and "parts"); nothing when the file is missing or does not load.
std::unique_ptr<SegmentationModel> loadOnnxSegmentationModel(const std::filesystem::path& file);

/// The installed model file "quorSeg.onnx": from QUOR_MODEL_DIR when set, else the
/// models folder beside the executable's share folder, else the source tree's.
std::filesystem::path defaultSegmentationModelPath();

} // namespace quor::anatomy
