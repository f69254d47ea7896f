// SPDX-License-Identifier: LicenseRef-Quor
// The OpenCV DNN runtime of the segmentation network, built as the plugin
// quor_segmentation_onnx.so: the program loads it on first use (SegmentationPlugin),
// so starting it never loads OpenCV and its dependencies.
#include "anatomy/SegmentationModel.h"

#include "onnx/OnnxRunner.h"

namespace quor::anatomy {
namespace {

class OnnxSegmentationModel final : public SegmentationModel {
public:
    explicit OnnxSegmentationModel(onnx::OnnxRunner runner) : m_runner(std::move(runner)) {}

    std::optional<SegmentationScores> predict(std::span<const float> slices) override
    {
        if (slices.size() != 3 * kCells)
            return std::nullopt;
        static const std::string outputNames[] = {"probs", "parts"};
        const int shape[] = {1, 3, kSide, kSide};
        // The runner keeps the outputs, so the scores are read in place until the next run.
        const auto outputs = m_runner.run("slices", slices, shape, outputNames);
        if (!outputs || outputs->size() != 2)
            return std::nullopt;
        const auto probs = scoresOf((*outputs)[0], kClasses);
        const auto parts = scoresOf((*outputs)[1], kParts);
        if (!probs || !parts)
            return std::nullopt;
        return SegmentationScores{*probs, *parts};
    }

private:
    static std::optional<std::span<const float>> scoresOf(const onnx::OnnxOutput& output, int channels)
    {
        if (output.values.size() != static_cast<std::size_t>(channels) * kCells)
            return std::nullopt;
        return output.values;
    }

    onnx::OnnxRunner m_runner;
};

} // namespace
} // namespace quor::anatomy

/// The plugin's one entry point (its name carries the interface version): the model
/// of `file`, owned by the caller, or null when the file is missing or does not load.
extern "C" __attribute__((visibility("default"))) quor::anatomy::SegmentationModel*
quorLoadOnnxSegmentationModelV2(const char* file)
{
    return quor::onnx::newModelOfFile<quor::anatomy::OnnxSegmentationModel>(file);
}
