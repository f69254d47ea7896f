// SPDX-License-Identifier: LicenseRef-Quor
// What the X-ray screens need of the frame correction: the runtime, the model file,
// its check and installation, and the model runner handed to the frame processing.
#pragma once

#include "sensor/PexamorCorrectionModel.h"
#include "sensor/PexamorFrameProcessing.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quor::xraymode {

/// The correction service's sentences.
namespace PexamorReviewText {
inline constexpr const char* unsupportedModel = sensor::PexamorCorrectionModel::kUnsupportedModel;
inline constexpr char unsupportedCaptureProfile[] = "Захват недоступен для профиля датчика из этого архива.";
inline constexpr char missingRuntime[] = "Модуль восстановления кадра недоступен.";
inline constexpr const char* inferenceFailedPrefix = sensor::PexamorCorrectionModel::kInferenceFailedPrefix;
} // namespace PexamorReviewText

/// The largest model file read: 16 MiB.
inline constexpr std::uint64_t kMaxModelBytes = sensor::PexamorCorrectionModel::kModelReadLimit;

/// The service as a set of calls, so tests can stand in a runtime.
struct PexamorFrameReviewService {
    /// The correction runtime can run in this build; asked again at every redraw.
    std::function<bool()> isRuntimeAvailable;
    /// The model file to use: the installed "CAI.mdl", else the program's own, else none.
    std::function<std::optional<std::filesystem::path>()> modelURL;
    /// The model's bytes when the file is the approved model; its sentence otherwise.
    std::function<std::expected<std::vector<std::uint8_t>, std::string>(const std::filesystem::path&)> verifiedModel;
    /// The model runner over checked model bytes; the processing calls it with its input.
    std::function<sensor::PexamorInference(std::vector<std::uint8_t> model)> runner;
    /// Checks the chosen file and writes it as "CAI.mdl" in the X-ray data folder.
    std::function<std::expected<std::filesystem::path, std::string>(const std::filesystem::path&)> installModel;

    /// The program's service: the runtime plugin quor_cai_onnx.so, the installed or the
    /// program's own "CAI.mdl", accepted only with the approved SHA-256.
    static PexamorFrameReviewService standard();
};

/// Reads at most `kMaxModelBytes` + 1 bytes of `file` and compares their SHA-256 (64
/// lower-case hex digits) with `expectedDigest`; the bytes when equal, none without a digest.
std::expected<std::vector<std::uint8_t>, std::string>
verifyModelFile(const std::filesystem::path& file, const std::optional<std::string>& expectedDigest);

/// `verified` writes the checked bytes as `dataFolder`/"CAI.mdl" in one atomic write.
std::expected<std::filesystem::path, std::string>
installModelFile(const std::filesystem::path& file, const std::optional<std::string>& expectedDigest,
                 const std::filesystem::path& dataFolder);

} // namespace quor::xraymode
