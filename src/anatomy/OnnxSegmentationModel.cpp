// SPDX-License-Identifier: LicenseRef-Quor
// The OpenCV DNN runtime of the segmentation network, built as the plugin
// quor_segmentation_onnx.so: the program loads it on first use (SegmentationPlugin),
// so starting it never loads OpenCV and its dependencies.
#include "anatomy/SegmentationModel.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <filesystem>
#include <system_error>

namespace quor::anatomy {
namespace {

class OnnxSegmentationModel final : public SegmentationModel {
public:
    explicit OnnxSegmentationModel(cv::dnn::Net net) : m_net(std::move(net)) {}

    std::optional<SegmentationScores> predict(std::span<const float> slices) override
    {
        if (slices.size() != 3 * kCells)
            return std::nullopt;
        try {
            const int shape[] = {1, 3, kSide, kSide};
            // The blob only borrows the caller's buffer for the run.
            cv::Mat input(4, shape, CV_32F, const_cast<float*>(slices.data()));
            m_net.setInput(input, "slices");
            // The outputs share the network's own blobs; holding them keeps the
            // scores readable in place until the next run.
            m_outputs.clear();
            m_net.forward(m_outputs, std::vector<cv::String>{"probs", "parts"});
            if (m_outputs.size() != 2)
                return std::nullopt;
            const auto probs = scoresOf(m_outputs[0], kClasses);
            const auto parts = scoresOf(m_outputs[1], kParts);
            if (!probs || !parts)
                return std::nullopt;
            return SegmentationScores{*probs, *parts};
        } catch (const cv::Exception&) {
            return std::nullopt;
        }
    }

private:
    /// The output's float values in place; an output of another depth is converted
    /// into a float matrix that takes its place in `output`.
    static std::optional<std::span<const float>> scoresOf(cv::Mat& output, int channels)
    {
        const std::size_t count = static_cast<std::size_t>(channels) * kCells;
        if (output.total() != count || !output.isContinuous())
            return std::nullopt;
        if (output.depth() != CV_32F) {
            cv::Mat converted;
            output.reshape(1, 1).convertTo(converted, CV_32F);
            output = converted;
        }
        return std::span<const float>(output.ptr<float>(), count);
    }

    cv::dnn::Net m_net;
    std::vector<cv::Mat> m_outputs;
};

SegmentationModel* loadModel(const char* file) noexcept
{
    try {
        std::error_code error;
        if (!file || !std::filesystem::is_regular_file(file, error))
            return nullptr;
        cv::dnn::Net net = cv::dnn::readNetFromONNX(file);
        if (net.empty())
            return nullptr;
        net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        return new OnnxSegmentationModel(std::move(net));
    } catch (...) {
        // No exception crosses the plugin boundary.
        return nullptr;
    }
}

} // namespace
} // namespace quor::anatomy

/// The plugin's one entry point (its name carries the interface version): the model
/// of `file`, owned by the caller, or null when the file is missing or does not load.
extern "C" __attribute__((visibility("default"))) quor::anatomy::SegmentationModel*
quorLoadOnnxSegmentationModelV2(const char* file)
{
    return quor::anatomy::loadModel(file);
}
