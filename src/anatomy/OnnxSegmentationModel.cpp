// SPDX-License-Identifier: LicenseRef-Quor
// The OpenCV DNN runtime of the segmentation network, built as the plugin
// quor_segmentation_onnx.so: the program loads it on first use (SegmentationPlugin),
// so starting it never loads OpenCV and its dependencies.
#include "anatomy/SegmentationModel.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quor::anatomy {
namespace {

class OnnxSegmentationModel final : public SegmentationModel {
public:
    explicit OnnxSegmentationModel(cv::dnn::Net net) : m_net(std::move(net)) {}

    bool predict(std::span<const float> slices, SegmentationScores& scores) override
    {
        if (slices.size() != 3 * kCells)
            return false;
        try {
            const int shape[] = {1, 3, kSide, kSide};
            // The blob only borrows the caller's buffer for the run.
            cv::Mat input(4, shape, CV_32F, const_cast<float*>(slices.data()));
            m_net.setInput(input, "slices");
            std::vector<cv::Mat> outputs;
            m_net.forward(outputs, std::vector<cv::String>{"probs", "parts"});
            return outputs.size() == 2 && copyOutput(outputs[0], kClasses, scores.probs) &&
                   copyOutput(outputs[1], kParts, scores.parts);
        } catch (const cv::Exception&) {
            return false;
        }
    }

private:
    static bool copyOutput(const cv::Mat& output, int channels, std::vector<float>& target)
    {
        const std::size_t count = static_cast<std::size_t>(channels) * kCells;
        if (output.total() != count || !output.isContinuous())
            return false;
        // Fresh pages are dear on some machines: the target keeps its storage between slices.
        target.resize(count);
        if (output.depth() == CV_32F) {
            const auto* values = output.ptr<float>();
            std::copy(values, values + count, target.begin());
            return true;
        }
        cv::Mat wrapped(1, static_cast<int>(count), CV_32F, target.data());
        output.reshape(1, 1).convertTo(wrapped, CV_32F);
        return wrapped.data == reinterpret_cast<uchar*>(target.data());
    }

    cv::dnn::Net m_net;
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
quorLoadOnnxSegmentationModelV1(const char* file)
{
    return quor::anatomy::loadModel(file);
}
