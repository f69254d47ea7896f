// SPDX-License-Identifier: LicenseRef-Quor
#include "CaiFrameScore.h"

#include <algorithm>
#include <cmath>

namespace quor::caieval {

namespace {

using sensor::kFrameColumns;
using sensor::kFrameRows;
using sensor::kFrameSamples;

// Measures how far a processed frame is from the undamaged truth, over the samples in the repair
// mask and in a fixed band of rows. Each frame is processed twice by the same code, once with the
// given inference and once with a substitute that returns the prepared values, so the two scores
// differ by the network and the band check. The prepared values are scored as well, without that
// processing. All three use the same mask and the same error formulas.
constexpr int kBandFirstRow = 204;
// Inclusive, so the band is seven rows high.
constexpr int kBandLastRow = 210;

// Clamps to the 16-bit range before rounding halves up: 12.5 becomes 13, -3 becomes 0 and 70000
// becomes 65535.
float roundedCount(float value) { return std::floor(std::clamp(value, 0.0f, 65'535.0f) + 0.5f); }

CaiScore scoreValues(const auto& valueAt, const CaiFrameFile& frame, std::span<const std::uint8_t> decided)
{
    CaiScore score;
    double absLog = 0.0;
    double squares = 0.0;
    // Starts at 1 so that the logarithm for the PSNR stays defined when the truth is entirely
    // zero.
    float peak = 1.0f;
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
        const float truth = roundedCount(frame.truth[i]);
        // Taken before the mask is tested, so the peak is that of the whole frame and does not
        // depend on which samples are scored.
        peak = std::max(peak, truth);
        if (!decided[i])
            continue;
        const double out = valueAt(i);
        // Adding 1 keeps zero counts valid. A truth of 99 and an output of 999 differ by 3 - 2 =
        // 1.
        absLog += std::abs(std::log10(out + 1.0) - std::log10(static_cast<double>(truth) + 1.0));
        squares += (out - truth) * (out - truth);
        ++score.samples;
    }
    // An empty mask returns the initial score and avoids dividing by zero.
    if (score.samples == 0)
        return score;
    const auto n = static_cast<double>(score.samples);
    score.maeLog10 = absLog / n;
    score.rmseCounts = std::sqrt(squares / n);
    // The lower limit keeps a perfect match finite: a peak of 10000 gives 40 dB at an RMSE of 100
    // and 140 dB at an RMSE of 0.
    score.psnr = 20.0 * std::log10(static_cast<double>(peak) / std::max(score.rmseCounts, 1e-3));
    return score;
}

} // namespace

std::vector<std::uint8_t> bandSamples()
{
    std::vector<std::uint8_t> band(kFrameSamples, 0);
    // The end of the range is exclusive, hence the + 1 that takes in the last row.
    std::fill(band.begin() + kBandFirstRow * kFrameColumns, band.begin() + (kBandLastRow + 1) * kFrameColumns, 1);
    return band;
}

// Joins the repair mask with the band. If the calibration refuses the frame, the band alone is
// returned; judgeFrame rules that case out beforehand.
std::vector<std::uint8_t> decidedSamples(const CaiFrameFile& frame)
{
    auto prepared = frame.calibration.prepare(frame.raw);
    std::vector<std::uint8_t> decided = bandSamples();
    if (prepared)
        for (std::size_t i = 0; i < kFrameSamples; ++i)
            decided[i] |= prepared->repairMask[i];
    return decided;
}

// The output is twice as wide and high as the frame, and the top left pixel of each 2 x 2 block is
// compared: the sample at row 1, column 3 is read from row 2, column 6.
CaiScore scoreOutput(std::span<const std::uint16_t> magnified, const CaiFrameFile& frame, std::span<const std::uint8_t> decided)
{
    const auto at = [&](std::size_t i) {
        const std::size_t r = i / kFrameColumns;
        const std::size_t c = i % kFrameColumns;
        return static_cast<double>(magnified[2 * r * sensor::PexamorCorrectedFrame::kWidth + 2 * c]);
    };
    return scoreValues(at, frame, decided);
}

// Ignores the tensor and answers with the prepared values as log10(value + 1), so 99 becomes 2.
// The returned function refers to the prepared frame, which must outlive it.
sensor::PexamorInference passThrough(const sensor::PexamorPreparedFrame& prepared)
{
    return [&prepared](std::span<const float>, int width, int height) -> std::expected<std::vector<float>, std::string> {
        std::vector<float> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (std::size_t t = 0; t < out.size(); ++t) {
            std::size_t i = t;
            if (t >= kFrameSamples) // the tensor's extra row repeats the one before the last
                i = t - 2 * static_cast<std::size_t>(kFrameColumns);
            out[t] = static_cast<float>(std::log10(static_cast<double>(prepared.values[i]) + 1.0));
        }
        return out;
    };
}

std::expected<CaiFrameResult, std::string> judgeFrame(const CaiFrameFile& frame, const sensor::PexamorInference& infer,
                                                      float bandStepTolerance)
{
    // Kept until the end of the function, because the pass-through inference and the raw score
    // both read from it.
    auto prepared = frame.calibration.prepare(frame.raw);
    if (!prepared)
        return std::unexpected(std::string("the calibration refused the frame"));
    const std::vector<std::uint8_t> decided = decidedSamples(frame);
    CaiFrameResult result;
    auto corrected = sensor::PexamorFrameProcessing::process(frame.raw, frame.calibration, infer, bandStepTolerance);
    if (!corrected)
        return std::unexpected(corrected.error().text);
    const std::vector<std::uint8_t> band = bandSamples();
    result.corrected = scoreOutput(corrected->pixels, frame, decided);
    result.correctedBand = scoreOutput(corrected->pixels, frame, band);
    // Without the network the read-out stays where and as it was read: the band check,
    // which may put a band read one row off back in place, is part of the correction.
    auto uncorrected = sensor::PexamorFrameProcessing::process(frame.raw, frame.calibration, passThrough(*prepared), -1.0f);
    if (!uncorrected)
        return std::unexpected(uncorrected.error().text);
    result.uncorrected = scoreOutput(uncorrected->pixels, frame, decided);
    result.uncorrectedBand = scoreOutput(uncorrected->pixels, frame, band);
    // Rounded and clamped like the truth, so a difference that vanishes in whole counts is not
    // charged as an error.
    result.raw = scoreValues([&](std::size_t i) { return static_cast<double>(roundedCount(prepared->values[i])); }, frame,
                             decided);
    return result;
}

} // namespace quor::caieval
