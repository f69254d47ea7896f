// SPDX-License-Identifier: LicenseRef-Quor
// Turns one raw sensor frame into the finished, enlarged capture.
#pragma once

#include "sensor/PexamorBandReadout.h"
#include "sensor/PexamorCalibration.h"
#include "sensor/PexamorCorrectedFrame.h"
#include "sensor/PexamorFrameMagnification.h"
#include "sensor/PexamorLineCorrection.h"

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quor::sensor {

/// A failure of the processing, with the sentence the user sees.
struct PexamorProcessingError {
    enum class Kind {
        preparation,             ///< `detail` holds the calibration's failure
        inference,               ///< the inference callable failed; `text` is its sentence
        invalidModelOutput,
        outputOutsideImageRange,
        lineCorrection,          ///< `detail` holds the line correction's failure
        magnification,           ///< `detail` holds the magnification's failure
    };
    Kind kind = Kind::preparation;
    std::string text;
    std::variant<std::monostate, PexamorPreparationFailure, PexamorLineCorrectionFailure, PexamorMagnificationFailure> detail;
};

/// Runs the correction model on the model input tensor (3 planes × `height` rows ×
/// `width` columns) and returns one plane of `height` × `width` values in
/// log10(counts + 1), or a user sentence on failure.
using PexamorInference =
    std::function<std::expected<std::vector<float>, std::string>(std::span<const float> tensor, int width, int height)>;

namespace PexamorFrameProcessing {

inline constexpr int kTensorRows = 424;
inline constexpr std::size_t kTensorPlane = 122'112;
inline constexpr std::size_t kBandBegin = 58'752; ///< first sample of rows 204 to 210, always taken from the model
inline constexpr std::size_t kBandEnd = 60'768;

/// Calibrates, lets the model rebuild masked samples and the read-out band (keeping the
/// band's own detail where its read-out passes `PexamorBandReadout`'s check with
/// `bandStepTolerance`), corrects stripes, rounds to 0…65,535 and enlarges two-fold.
/// Synchronous and stateless; the calibration is only read. Cancellation is the
/// inference callable's business: once the model has run, the processing goes to its end.
[[nodiscard]] std::expected<PexamorCorrectedFrame, PexamorProcessingError>
process(const PexamorRawFrame& raw, const PexamorCalibration& calibration, const PexamorInference& infer,
        float bandStepTolerance = PexamorBandReadout::kStepTolerance);

/// The model input: plane 0 log10(value + 1) of unmasked samples, plane 1 their
/// validity, plane 2 zero on the band rows; tensor row 423 repeats row 421.
std::vector<float> buildModelInput(const PexamorPreparedFrame& prepared);

/// Replaces masked and band samples of `values` by 10^x − 1 of the clamped model output.
void mergeModelOutput(std::span<float> values, std::span<const std::uint8_t> mask, std::span<const float> output);

} // namespace PexamorFrameProcessing

} // namespace quor::sensor
