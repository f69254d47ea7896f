// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorFrameMagnification.h"
#include "sensor/PexamorFrameProcessing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::sensor {
namespace {

namespace FP = PexamorFrameProcessing;
namespace FM = PexamorFrameMagnification;

// Raw counts are followed through the processing chain: calibration gains, the model's input
// tensor, the merge of its output and the enlargement from 423 × 288 samples to 846 × 576 pixels.
// Input sample (r, c) lands on output pixel (2r, 2c), which is how the tests find a given sample
// again. The model is replaced by callables with a known answer, so pixels that come from it can
// be told from measured ones by their level. Each stage is tested by itself before whole frames
// are processed, with failures last.
std::uint32_t out(const std::vector<std::uint32_t>& image, int y, int x)
{
    return image[static_cast<std::size_t>(y * FM::kOutputColumns + x)];
}

TEST(PexamorFrameMagnification, FlatFramesStayFlatToTheEdges)
{
    // A flat frame also tests the extrapolated last row and column: with no slope, they must
    // repeat the level exactly.
    const auto magnified = FM::magnify(std::vector<std::uint32_t>(kFrameSamples, 1'000));
    ASSERT_TRUE(magnified.has_value());
    EXPECT_EQ(magnified->size(), FM::kOutputSamples);
    EXPECT_TRUE(std::ranges::all_of(*magnified, [](std::uint32_t v) { return v == 1'000; }));
    EXPECT_EQ(FM::magnify(std::vector<std::uint32_t>(kFrameSamples - 1, 0)).error(),
              PexamorMagnificationFailure::invalidGeometry);
}

TEST(PexamorFrameMagnification, AveragesRoundDownAndEdgesExtrapolateWithinRange)
{
    std::vector<std::uint32_t> in(kFrameSamples, 0);
    // Input coordinates go in here, while out() takes output coordinates, which are twice as
    // large.
    const auto set = [&](int r, int c, std::uint32_t v) { in[static_cast<std::size_t>(r * kFrameColumns + c)] = v; };
    set(0, 0, 1);
    set(0, 1, 2);
    set(1, 0, 4);
    set(1, 1, 8);
    // A step from 0 to 65,535 at the right border: the extrapolated edge is limited to 65,535.
    for (int r = 0; r < kFrameRows; ++r)
        set(r, 287, 65'535);
    // A falling edge toward the bottom border extrapolates below 0 and becomes 0.
    set(421, 100, 30'000);
    const auto m = FM::magnify(in).value();
    EXPECT_EQ(out(m, 0, 0), 1u);
    EXPECT_EQ(out(m, 0, 1), 1u);  // (1 + 2) / 2
    EXPECT_EQ(out(m, 1, 0), 2u);  // (1 + 4) / 2
    // The four neighbours are summed before the division: 1 + 2 + 4 + 8 = 15, and 15 / 4 gives 3.
    EXPECT_EQ(out(m, 1, 1), 3u);  // 15 / 4
    EXPECT_EQ(out(m, 0, 574), 65'535u);
    // Halfway between 0 and 65,535 lies 32,767.5, which is rounded down.
    EXPECT_EQ(out(m, 0, 573), 32'767u);
    // The last column continues the slope of the two before it: 65,535 + (65,535 − 32,767) =
    // 98,303.
    EXPECT_EQ(out(m, 0, 575), 65'535u); // 98,303 before the limit
    // Output row 843 lies between input rows 421 and 422: (30,000 + 0) / 2.
    EXPECT_EQ(out(m, 843, 200), 15'000u);
    EXPECT_EQ(out(m, 844, 200), 0u);
    // Continuing the slope gives 0 − 15,000, which must end at 0. Unsigned arithmetic would wrap
    // to a huge value here.
    EXPECT_EQ(out(m, 845, 200), 0u);
    EXPECT_EQ(out(m, 845, 575), 65'535u);
}

// Calibration with unit gains and the given defect lists.
PexamorCalibration unitCalibration()
{
    PexamorCalibration calibration;
    // There must be one gain per sample; a calibration with an empty list fails in preparation.
    calibration.gains.assign(kFrameSamples, 1.0f);
    return calibration;
}

// An inference that returns log10(counts + 1) of `counts` for every sample and records its input.
struct ConstantModel {
    float counts = 1'000.0f;
    // This keeps a copy of the last input tensor, because the span passed to the callable does not
    // own its values.
    std::vector<float> seen;
    PexamorInference callable()
    {
        // The lambda captures this, so the model object must outlive the callable and must not be
        // moved meanwhile.
        return [this](std::span<const float> tensor, int width, int height) -> std::expected<std::vector<float>, std::string> {
            EXPECT_EQ(width, 288);
            EXPECT_EQ(height, 424);
            seen.assign(tensor.begin(), tensor.end());
            // The answer is in the model's own scale: 1,000 counts become log10(1,001), about
            // 3.0004, and the merge turns them back into counts.
            return std::vector<float>(FP::kTensorPlane, static_cast<float>(std::log10(static_cast<double>(counts) + 1.0)));
        };
    }
};

TEST(PexamorFrameProcessing, ModelInputCarriesValuesValidityAndTheBand)
{
    PexamorPreparedFrame prepared;
    prepared.values.assign(kFrameSamples, 99.0f);
    prepared.repairMask.assign(kFrameSamples, 0);
    prepared.repairMask[5] = 1;
    // This value gives log10(10) = 1 where its neighbours give 2, so the row comparison at the end
    // cannot succeed on a flat plane alone.
    prepared.values[421 * 288 + 7] = 9.0f;
    const auto tensor = FP::buildModelInput(prepared);
    ASSERT_EQ(tensor.size(), 3 * FP::kTensorPlane);
    const auto plane = [&](int p, int row, int column) {
        return tensor[static_cast<std::size_t>(p) * FP::kTensorPlane + static_cast<std::size_t>(row * 288 + column)];
    };
    // log10(99 + 1) = 2.
    EXPECT_FLOAT_EQ(plane(0, 0, 4), 2.0f);
    // A masked sample is 0 both as a value and in the validity plane; its measured 99 must not
    // reach the model.
    EXPECT_EQ(plane(0, 0, 5), 0.0f);
    EXPECT_EQ(plane(1, 0, 5), 0.0f);
    EXPECT_EQ(plane(1, 0, 4), 1.0f);
    // The third plane is 0 in the band, rows 204 to 210, and 1 on the rows next to it.
    for (const auto& [row, band] : std::vector<std::pair<int, float>>{{203, 1.0f}, {204, 0.0f}, {210, 0.0f}, {211, 1.0f}})
        EXPECT_EQ(plane(2, row, 0), band) << row;
    // The tensor has 424 rows and the frame 423. The extra row 423 mirrors about the last frame
    // row, 422, and so repeats row 421 in all three planes.
    for (int p = 0; p < 3; ++p)
        for (const int c : {0, 7, 287})
            EXPECT_EQ(plane(p, 423, c), plane(p, 421, c)) << p << " " << c;
}

TEST(PexamorFrameProcessing, MergeTakesMaskedAndBandSamplesFromTheModel)
{
    std::vector<float> values(kFrameSamples, 500.0f);
    std::vector<std::uint8_t> mask(kFrameSamples, 0);
    mask[3] = 1;
    mask[4] = 1;
    mask[6] = 1;
    // An output of 2 stands for 10² − 1 = 99 counts, clearly apart from the measured 500.
    std::vector<float> output(FP::kTensorPlane, 2.0f);
    output[4] = -1.0f; // below 0: value 0
    output[6] = 5.0f;  // above log10 65,536: about 65,535
    FP::mergeModelOutput(values, mask, output);
    EXPECT_NEAR(values[3], 99.0f, 1e-3f);
    EXPECT_EQ(values[4], 0.0f);
    EXPECT_NEAR(values[6], 65'535.03f, 0.05f);
    // Sample 5 lies between masked ones but is not masked itself, so it keeps its measured value.
    EXPECT_EQ(values[5], 500.0f);
    // The band is taken from the model although its mask is 0. The end index is exclusive, so the
    // sample at kBandEnd stays measured.
    EXPECT_NEAR(values[FP::kBandBegin], 99.0f, 1e-3f);
    EXPECT_NEAR(values[FP::kBandEnd - 1], 99.0f, 1e-3f);
    EXPECT_EQ(values[FP::kBandEnd], 500.0f);
}

TEST(PexamorFrameProcessing, ProcessesAFrameToTheEnlargedImage)
{
    PexamorRawFrame raw{std::vector<std::uint16_t>(kFrameSamples, 2'469)};
    raw.pixels[10'000] = 3; // saturated low: rebuilt by the model
    // A band that reads out at a quarter of its neighbours' level, flat where they are
    // flat: brought to the model's level, it still jumps at its borders, so the model's rows stay.
    std::fill(raw.pixels.begin() + FP::kBandBegin, raw.pixels.begin() + FP::kBandEnd, 600);
    PexamorCalibration calibration = unitCalibration();
    // The halved gains give 1,234.5 counts for normal samples and 300 in the band, while the model
    // answers 1,000. The three levels tell the sources apart in the result.
    std::ranges::fill(calibration.gains, 0.5f); // 1,234.5 rounds half up
    ConstantModel model;
    const auto frame = FP::process(raw, calibration, model.callable());
    ASSERT_TRUE(frame.has_value()) << frame.error().text;
    ASSERT_EQ(frame->pixels.size(), FM::kOutputSamples);
    // The rejected sample reaches the model as 0, not as its scaled count of 1.5.
    EXPECT_EQ(model.seen[10'000], 0.0f);
    EXPECT_EQ(frame->pixels[0], 1'235);
    EXPECT_EQ(frame->pixels[1], 1'235);
    // Sample 10,000 (row 34, column 208) and the band come from the model.
    EXPECT_EQ(frame->pixels[68 * 576 + 416], 1'000);
    // This is input row 207, column 10, in the middle of the band. Row 203 below is the last one
    // before the band and keeps its measured level.
    EXPECT_EQ(frame->pixels[2 * 207 * 576 + 20], 1'000);
    EXPECT_EQ(frame->pixels[2 * 203 * 576 + 20], 1'235);
}

TEST(PexamorFrameProcessing, RoundingClampsToTheSixteenBitRange)
{
    for (const auto& [counts, expected] : std::vector<std::pair<float, std::uint16_t>>{{70'000.0f, 65'535}, {1'234.4f, 1'234}}) {
        PexamorCalibration calibration = unitCalibration();
        // Raw counts of 1,000 times this gain give the wanted level, for example a gain of 70 for
        // 70,000.
        std::ranges::fill(calibration.gains, counts / 1'000.0f);
        ConstantModel model;
        // The model answers with the same level, so the band does not stand out and the whole
        // frame is flat.
        model.counts = counts;
        const auto frame = FP::process({std::vector<std::uint16_t>(kFrameSamples, 1'000)}, calibration, model.callable());
        ASSERT_TRUE(frame.has_value()) << counts;
        EXPECT_EQ(frame->pixels[100], expected) << counts;
        EXPECT_EQ(frame->pixels.back(), expected) << counts;
    }
}

TEST(PexamorFrameProcessing, FailuresEndTheProcessingWithTheirSentences)
{
    const PexamorRawFrame raw{std::vector<std::uint16_t>(kFrameSamples, 1'000)};
    using Kind = PexamorProcessingError::Kind;
    // The callable holds its own copy of the output and ignores its input, so it can be stored in
    // a case and called later.
    const auto returning = [](std::vector<float> output) {
        return PexamorInference([output](std::span<const float>, int, int) -> std::expected<std::vector<float>, std::string> {
            return output;
        });
    };
    std::vector<float> withNaN(FP::kTensorPlane, 3.0f);
    // Sample 17 is neither masked nor in the band, so its output would not be merged. The frame is
    // still refused, which shows that the whole output is checked.
    withNaN[17] = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        PexamorCalibration calibration;
        PexamorInference infer;
        Kind kind;
        std::string text;
    };
    PexamorCalibration badRow = unitCalibration();
    // Frame rows run from 0 to 422, so 423 is the first invalid one, even though the tensor has a
    // row with that number.
    badRow.defectiveRows = {423};
    const std::vector<Case> cases = {
        {"short output", unitCalibration(), returning(std::vector<float>(FP::kTensorPlane - 1, 3.0f)), Kind::invalidModelOutput,
         "Модель восстановления вернула некорректный кадр."},
        {"NaN output", unitCalibration(), returning(withNaN), Kind::invalidModelOutput,
         "Модель восстановления вернула некорректный кадр."},
        {"inference error", unitCalibration(),
         [](std::span<const float>, int, int) -> std::expected<std::vector<float>, std::string> {
             return std::unexpected(std::string("Модель не запустилась."));
         },
         Kind::inference, "Модель не запустилась."},
        {"no gains", PexamorCalibration{}, returning(std::vector<float>(FP::kTensorPlane, 3.0f)), Kind::preparation,
         "Не удалось обработать снимок датчика."},
        {"row 423", badRow, returning(std::vector<float>(FP::kTensorPlane, 3.0f)), Kind::lineCorrection,
         "Не удалось обработать снимок датчика."},
    };
    for (const auto& c : cases) {
        const auto result = FP::process(raw, c.calibration, c.infer);
        ASSERT_FALSE(result.has_value()) << c.name;
        // Preparation and line correction share one sentence for the user, so only the kind tells
        // them apart.
        EXPECT_EQ(result.error().kind, c.kind) << c.name;
        EXPECT_EQ(result.error().text, c.text) << c.name;
    }
}

} // namespace
} // namespace quor::sensor
