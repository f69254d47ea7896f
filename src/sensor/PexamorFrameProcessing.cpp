// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorFrameProcessing.h"

#include <algorithm>
#include <cmath>

namespace quor::sensor::PexamorFrameProcessing {

namespace {

using ProcessingKind = PexamorProcessingError::Kind;

// Takes a raw frame through calibration, model inference, line correction and enlargement to a
// storable 16-bit frame. process drives the steps in a fixed order: buildModelInput encodes the
// prepared values as logarithms, mergeModelOutput turns the model's answer back into counts in the
// same array, and the later corrections work on that array. The first step that fails ends the run
// with an error naming its kind.
constexpr int kBandFirstRow = 204;
constexpr int kBandLastRow = 210;
constexpr float kLogCeiling = 4.81648f; // log10 of 65,536 in single precision

PexamorProcessingError processingFailure(ProcessingKind kind, std::string text = "Не удалось обработать снимок датчика.")
{
    PexamorProcessingError error;
    error.kind = kind;
    error.text = std::move(text);
    return error;
}

// Pairs the general sentence with the failing step's own error value, kept in `detail`, so the
// cause survives although the text does not name it.
template <typename Detail>
std::unexpected<PexamorProcessingError> internalFailure(ProcessingKind kind, Detail detail)
{
    PexamorProcessingError error = processingFailure(kind);
    error.detail = detail;
    return std::unexpected(error);
}

// Limits the value before the cast, since converting an out-of-range double to an integer is
// undefined. 1,234.5 becomes 1,235 and 70,000 becomes 65,535. The negated comparison also catches
// NaN, which becomes 0.
std::uint32_t roundToCount(float value)
{
    double u = static_cast<double>(value) + 0.5;
    u = std::min(u, 65'535.0);
    if (!(u >= 0.0))
        u = 0.0;
    return static_cast<std::uint32_t>(u);
}

} // namespace

// Builds three planes in a row: log values, validity and band flag. Masked samples keep 0 in the
// first two planes; since a count of 0 also encodes as 0, only the validity plane tells them
// apart.
std::vector<float> buildModelInput(const PexamorPreparedFrame& prepared)
{
    std::vector<float> tensor(3 * kTensorPlane, 0.0f);
    float* values = tensor.data();
    float* validity = values + kTensorPlane;
    float* band = validity + kTensorPlane;
    for (int t = 0; t < kTensorRows; ++t) {
        // One row more than the frame: the extra row repeats the one before the last.
        const int s = t == kFrameRows ? kFrameRows - 2 : t;
        const float outsideBand = s >= kBandFirstRow && s <= kBandLastRow ? 0.0f : 1.0f;
        for (int c = 0; c < kFrameColumns; ++c) {
            const auto i = static_cast<std::size_t>(s * kFrameColumns + c);
            const auto at = static_cast<std::size_t>(t * kFrameColumns + c);
            if (!prepared.repairMask[i]) {
                // Adding 1 keeps a count of 0 finite: it encodes as 0, and 999 as 3.
                // mergeModelOutput applies the exact inverse, so the two must change together.
                values[at] = static_cast<float>(std::log10(static_cast<double>(prepared.values[i] + 1.0f)));
                validity[at] = 1.0f;
            }
            band[at] = outsideBand;
        }
    }
    return tensor;
}

// Replaces masked samples and the whole band, and leaves other measured samples as they were. An
// output of 3 becomes 999, and a negative one becomes 0. The loop covers only the frame, so the
// tensor's extra row is ignored.
void mergeModelOutput(std::span<float> values, std::span<const std::uint8_t> mask, std::span<const float> output)
{
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
        if (!mask[i] && (i < kBandBegin || i >= kBandEnd))
            continue;
        const float x = std::clamp(output[i], 0.0f, kLogCeiling);
        values[i] = static_cast<float>(std::pow(10.0, static_cast<double>(x)) - 1.0);
    }
}

std::expected<PexamorCorrectedFrame, PexamorProcessingError>
process(const PexamorRawFrame& raw, const PexamorCalibration& calibration, const PexamorInference& infer,
        float bandStepTolerance)
{
    auto prepared = calibration.prepare(raw);
    if (!prepared)
        return internalFailure(ProcessingKind::preparation, prepared.error());
    const std::vector<float> tensor = buildModelInput(*prepared);
    auto output = infer(tensor, kFrameColumns, kTensorRows);
    if (!output)
        return std::unexpected(processingFailure(ProcessingKind::inference, std::move(output.error())));
    // Must precede the merge, which indexes the output without a size check and whose clamp would
    // let NaN through.
    if (output->size() != kTensorPlane || !std::ranges::all_of(*output, [](float v) { return std::isfinite(v); }))
        return std::unexpected(processingFailure(ProcessingKind::invalidModelOutput, "Модель восстановления вернула некорректный кадр."));
    std::vector<float>& values = prepared->values;
    // Copied before the merge, because that overwrites every band sample and
    // PexamorBandReadout::keep needs the earlier readings.
    const std::vector<float> bandReadOut(values.begin() + static_cast<std::ptrdiff_t>(kBandBegin),
                                         values.begin() + static_cast<std::ptrdiff_t>(kBandEnd));
    mergeModelOutput(values, prepared->repairMask, *output);
    PexamorBandReadout::keep(values, bandReadOut, prepared->repairMask, calibration.gains, calibration.defectiveRows,
                             bandStepTolerance);

    if (auto corrected = PexamorLineCorrection::apply(values, calibration.defectiveRows, calibration.defectiveColumns);
        !corrected)
        return internalFailure(ProcessingKind::lineCorrection, corrected.error());

    // Rounding waits until the float corrections are done, so they work on unrounded values and
    // magnify receives counts of at most 65,535.
    std::vector<std::uint32_t> counts;
    counts.reserve(kFrameSamples);
    for (const float v : values)
        counts.push_back(roundToCount(v));
    auto magnified = PexamorFrameMagnification::magnify(counts);
    if (!magnified)
        return internalFailure(ProcessingKind::magnification, magnified.error());

    PexamorCorrectedFrame frame;
    frame.pixels.reserve(magnified->size());
    for (const std::uint32_t v : *magnified) {
        // The cast below would wrap silently, turning 65,536 into 0, so a larger value ends the
        // run instead.
        if (v > 65'535)
            return std::unexpected(
                processingFailure(ProcessingKind::outputOutsideImageRange, "Кадр содержит значения вне диапазона сохранения TIFF UInt16."));
        frame.pixels.push_back(static_cast<std::uint16_t>(v));
    }
    return frame;
}

} // namespace quor::sensor::PexamorFrameProcessing
