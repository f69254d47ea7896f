// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorCaiBridge.h"

#include "platform/PluginLibrary.h"

#include <filesystem>
#include <limits>

namespace quor::sensor {

namespace {

// The largest height × width whose input size in bytes (12 per sample) fits in 64 bits.
constexpr std::uint64_t kMaxSamples = 1'537'228'672'809'129'301ULL;

} // namespace

bool caiRuntimeAvailable() { return true; }

// Arguments and sizes are checked before the plugin is opened, so a malformed request does not
// load it. On success the plugin's own result is passed through.
bool caiRunModel(const char* runtimePath, const std::uint8_t* model, std::size_t modelLength, const float* input,
                 std::size_t inputCount, int height, int width, float* output, std::size_t outputCapacity,
                 char* error, std::size_t errorSize)
{
    // Clearing the buffer first lets the end of the function tell a plugin that failed silently
    // from one that left its own text.
    writeCaiMessage(error, errorSize, "");
    const bool request = runtimePath && runtimePath[0] == '/' && height > 0 && width > 0 && output && input && model
                         && modelLength != 0;
    if (!request) {
        writeCaiMessage(error, errorSize, "Invalid CAI request");
        return false;
    }
    // Both sides are positive ints, so their product fits in 64 bits.
    const std::uint64_t samples = static_cast<std::uint64_t>(height) * static_cast<std::uint64_t>(width);
    // The bound on `samples` is tested before `3 * samples` is computed, so the product cannot
    // wrap. A 2 × 3 image has 6 samples and needs exactly 6 output floats and 18 input floats.
    if (samples > kMaxSamples || samples > std::numeric_limits<std::size_t>::max() / 3 || outputCapacity != samples
        || inputCount != 3 * samples) {
        writeCaiMessage(error, errorSize, "Invalid CAI tensor size");
        return false;
    }
    const auto run = platform::PluginLibrary::entry<CaiRuntimeRun>(std::filesystem::path(runtimePath),
                                                                    kCaiRuntimeEntryPoint);
    if (!run) {
        const platform::PluginError& failure = run.error();
        // The entry point's name carries the version, so a plugin that opens but lacks that name
        // is reported as a version mismatch.
        if (failure.kind == platform::PluginError::Kind::noEntryPoint)
            writeCaiMessage(error, errorSize, "ONNX Runtime C API version is unavailable");
        else
            writeCaiMessage(error, errorSize, failure.message("нейросети"));
        return false;
    }
    const bool ran = (*run)(model, modelLength, input, inputCount, height, width, output, outputCapacity, error, errorSize);
    // The buffer may be null or of size zero, so both are tested before its first byte is read.
    if (!ran && error && errorSize > 0 && error[0] == '\0')
        writeCaiMessage(error, errorSize, "CAI runtime failed");
    return ran;
}

} // namespace quor::sensor
