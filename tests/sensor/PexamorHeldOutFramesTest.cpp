// SPDX-License-Identifier: LicenseRef-Quor
// The shipped correction network and the band check on frames of the second, separately
// written generator (resources/models/sensor_frame_phantom.py, seeds 9000, 9001, 9002,
// 9007, 9013 and 9048: a rippled, a noisy, an offset, an intact band, one read out one row
// late, and an intact band whose border steps unlike the rows around it, which once kept
// the network's rows and came out worse than the band as read), through the program's
// own processing. The figures are those of resources/models/MODEL_CAI.md's sample row.
#include "CaiFrameScore.h"

#include "platform/PluginLibrary.h"
#include "sensor/PexamorCaiBridge.h"
#include "sensor/PexamorCorrectionModel.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quor::sensor {
namespace {

namespace Model = PexamorCorrectionModel;

TEST(PexamorHeldOutFrames, TheNetworkRepairsEveryFrameBetterThanTheProcessingWithoutIt)
{
    const auto model = Model::loadVerifiedModel(std::filesystem::path(QUOR_SOURCE_MODEL_DIR) / "CAI.mdl");
    ASSERT_TRUE(model) << model.error();
    const Model::CorrectionResources resources{*model, platform::PluginLibrary::pathOf(kCaiRuntimePlugin)};
    const PexamorInference infer = [&resources](std::span<const float> tensor, int width, int height) {
        return Model::infer(tensor, width, height, resources);
    };

    double decided = 0.0;
    double band = 0.0;
    int frames = 0;
    for (const int seed : {9000, 9001, 9002, 9007, 9013, 9048}) {
        const auto file = std::filesystem::path(QUOR_TEST_DATA_DIR) / "sensor" / ("frame-" + std::to_string(seed) + ".qcf");
        const auto frame = caieval::readCaiFrameFile(file);
        ASSERT_TRUE(frame) << frame.error();
        const auto result = caieval::judgeFrame(*frame, infer);
        ASSERT_TRUE(result) << result.error();
        // Never worse than the frame the processing gives without the network, over the
        // samples the network decides, over the band alone, in log10 and in counts.
        EXPECT_LT(result->corrected.maeLog10, result->uncorrected.maeLog10) << seed;
        EXPECT_LT(result->corrected.rmseCounts, result->uncorrected.rmseCounts) << seed;
        EXPECT_LT(result->correctedBand.maeLog10, result->uncorrectedBand.maeLog10) << seed << " " << frame->tag;
        EXPECT_LT(result->correctedBand.rmseCounts, result->uncorrectedBand.rmseCounts) << seed << " " << frame->tag;
        decided += result->corrected.maeLog10;
        band += result->correctedBand.maeLog10;
        ++frames;
    }
    // Measured 0.0125 over the decided samples and 0.0094 over the band; the network's
    // band rows alone give 0.0321 and 0.0404 there, the check that re-levelled the band to
    // the network instead of re-gaining its columns 0.0226 and 0.0235. The bounds leave
    // room for other CPUs' arithmetic.
    EXPECT_LT(decided / frames, 0.015);
    EXPECT_LT(band / frames, 0.012);
}

} // namespace
} // namespace quor::sensor
