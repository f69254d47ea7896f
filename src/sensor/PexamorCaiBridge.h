// SPDX-License-Identifier: LicenseRef-Quor
// The bridge between the frame correction and the network runtime. The runtime is
// the plugin quor_cai_onnx.so (OpenCV DNN), opened through platform::PluginLibrary
// when a frame is first corrected, so the program itself links no network library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quor::sensor {

/// The runtime plugin's file and its entry point (the version is in the name).
inline constexpr char kCaiRuntimePlugin[] = "quor_cai_onnx.so";
inline constexpr char kCaiRuntimeEntryPoint[] = "quorCaiRunV1";

/// The entry point: runs the network of `model` on `input` (1 × 3 × height × width)
/// and copies its single output (1 × 1 × height × width, checked) into `output`.
/// Returns false with a NUL-terminated message in `error` on any failure. Never throws.
using CaiRuntimeRun = bool (*)(const std::uint8_t* model, std::size_t modelLength, const float* input,
                               std::size_t inputCount, int height, int width, float* output,
                               std::size_t outputCapacity, char* error, std::size_t errorSize);

/// Writes `message` into `buffer` NUL-terminated and cut to its size (possibly inside
/// a multi-byte character; the reader replaces the broken end). Nothing without a buffer.
inline void writeCaiMessage(char* buffer, std::size_t size, std::string_view message)
{
    if (!buffer || size == 0)
        return;
    const std::size_t length = std::min(message.size(), size - 1);
    std::memcpy(buffer, message.data(), length);
    buffer[length] = '\0';
}

/// The bridge can run: it has no state to set up, so always true.
bool caiRuntimeAvailable();

/// Checks the request and the sizes, opens the runtime plugin at `runtimePath` (an
/// absolute path) and runs the model. Messages: "Invalid CAI request", "Invalid CAI
/// tensor size", the loader's text, "ONNX Runtime C API version is unavailable"
/// (no entry point), the runtime's own text, "Unexpected CAI output type or shape".
bool caiRunModel(const char* runtimePath, const std::uint8_t* model, std::size_t modelLength, const float* input,
                 std::size_t inputCount, int height, int width, float* output, std::size_t outputCapacity,
                 char* error, std::size_t errorSize);

} // namespace quor::sensor
