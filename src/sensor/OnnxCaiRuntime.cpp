// SPDX-License-Identifier: LicenseRef-Quor
// The OpenCV DNN runtime of the frame correction network, built as the plugin
// quor_cai_onnx.so. Each call builds the network from the model bytes, runs it once
// and tears it down: nothing is kept between frames.
#include "sensor/PexamorCaiBridge.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <exception>

namespace quor::sensor {
namespace {

bool runOnce(const std::uint8_t* model, std::size_t modelLength, const float* input, int height, int width,
             float* output, std::size_t outputCapacity, char* error, std::size_t errorSize)
{
    cv::dnn::Net net = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(model), modelLength);
    if (net.empty()) {
        writeCaiMessage(error, errorSize, "CAI model could not be read");
        return false;
    }
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    // The caller's input is wrapped, not copied; OpenCV only reads it.
    const int shape[] = {1, 3, height, width};
    const cv::Mat tensor(4, shape, CV_32F, const_cast<float*>(input));
    net.setInput(tensor, "input");
    const cv::Mat result = net.forward("output");
    const bool shaped = result.dims == 4 && result.type() == CV_32F && result.size[0] == 1 && result.size[1] == 1
                        && result.size[2] == height && result.size[3] == width && result.isContinuous();
    if (!shaped || result.total() != outputCapacity) {
        writeCaiMessage(error, errorSize, "Unexpected CAI output type or shape");
        return false;
    }
    std::memcpy(output, result.ptr<float>(), outputCapacity * sizeof(float));
    return true;
}

} // namespace
} // namespace quor::sensor

/// The plugin's one entry point; see `quor::sensor::CaiRuntimeRun`.
extern "C" __attribute__((visibility("default"))) bool
quorCaiRunV1(const std::uint8_t* model, std::size_t modelLength, const float* input, std::size_t inputCount,
             int height, int width, float* output, std::size_t outputCapacity, char* error, std::size_t errorSize)
{
    using quor::sensor::writeCaiMessage;
    if (!model || modelLength == 0 || !input || !output || height <= 0 || width <= 0
        || inputCount != 3 * outputCapacity) {
        writeCaiMessage(error, errorSize, "Invalid CAI request");
        return false;
    }
    try {
        return quor::sensor::runOnce(model, modelLength, input, height, width, output, outputCapacity, error, errorSize);
    } catch (const std::exception& failure) {
        // No exception crosses the plugin boundary; OpenCV's own text is the message.
        writeCaiMessage(error, errorSize, failure.what());
        return false;
    } catch (...) {
        writeCaiMessage(error, errorSize, "CAI runtime failed");
        return false;
    }
}
