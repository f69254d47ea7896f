// SPDX-License-Identifier: LicenseRef-Quor
// The OpenCV DNN runtime of the frame correction network, built as the plugin
// quor_cai_onnx.so. Each call builds the network from the model bytes, runs it once
// and tears it down: nothing is kept between frames.
#include "sensor/PexamorCaiBridge.h"

#include "onnx/OnnxRunner.h"

#include <cstring>
#include <exception>

namespace quor::sensor {
namespace {

/// The runtime's message for a failure: OpenCV's own text where it gave one.
void writeFailure(const onnx::OnnxRunFailure& failure, char* error, std::size_t errorSize)
{
    switch (failure.kind) {
    case onnx::OnnxRunFailure::Kind::unreadable:
        writeCaiMessage(error, errorSize, "CAI model could not be read");
        return;
    case onnx::OnnxRunFailure::Kind::failed:
        writeCaiMessage(error, errorSize, failure.detail);
        return;
    case onnx::OnnxRunFailure::Kind::unknown:
        writeCaiMessage(error, errorSize, "CAI runtime failed");
        return;
    }
}

bool runOnce(const std::uint8_t* model, std::size_t modelLength, const float* input, int height, int width,
             float* output, std::size_t outputCapacity, char* error, std::size_t errorSize)
{
    auto runner = onnx::OnnxRunner::fromBytes({model, modelLength});
    if (!runner) {
        writeFailure(runner.error(), error, errorSize);
        return false;
    }
    static const std::string outputNames[] = {"output"};
    const int shape[] = {1, 3, height, width};
    const auto outputs = runner->run("input", {input, 3 * outputCapacity}, shape, outputNames);
    if (!outputs) {
        writeFailure(outputs.error(), error, errorSize);
        return false;
    }
    const onnx::OnnxOutput& result = outputs->front();
    const bool shaped = result.float32 && result.shape == std::vector<int>{1, 1, height, width};
    if (!shaped || result.values.size() != outputCapacity) {
        writeCaiMessage(error, errorSize, "Unexpected CAI output type or shape");
        return false;
    }
    std::memcpy(output, result.values.data(), outputCapacity * sizeof(float));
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
        // No exception crosses the plugin boundary.
        writeCaiMessage(error, errorSize, failure.what());
        return false;
    } catch (...) {
        writeCaiMessage(error, errorSize, "CAI runtime failed");
        return false;
    }
}
