// SPDX-License-Identifier: LicenseRef-Quor
#include "onnx/OnnxRunner.h"

#include "OnnxStandIn.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quor::onnx {
namespace {

using ceph::test::Proto;
using ceph::test::strideTwoNetwork;

// A value equals its own index, so a wrongly sampled pixel shows up as a wrong number: input[18]
// is 18, the pixel at row 2, column 2 of the 8 by 8 image.
std::vector<float> ramp(std::size_t count)
{
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<float>(i);
    return values;
}

// The span views the string and copies nothing, so the string must outlive it. A temporary passed
// at the call lives until that full expression ends, which covers the fromBytes call but not a
// span kept for later.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(OnnxRunnerTest, RunsTheNetworkOfAFileOrOfBytes)
{
    quor::test::TempDir dir;
    // The same serialized network is written to disk and passed as bytes, so both ways of loading
    // must give the same numbers.
    const std::string model = strideTwoNetwork(8, 2.0f, {});
    const auto file = dir.write("standin.onnx", model);
    // 64 values fill the shape 1 x 1 x 8 x 8 exactly.
    const std::vector<float> input = ramp(64);
    const int shape[] = {1, 1, 8, 8};
    const std::string outputs[] = {"heat"};
    for (const bool fromFile : {true, false}) {
        auto runner = fromFile ? OnnxRunner::fromFile(file) : OnnxRunner::fromBytes(bytesOf(model));
        ASSERT_TRUE(runner) << fromFile;
        const auto result = runner->run("image", input, shape, outputs);
        ASSERT_TRUE(result) << result.error().detail;
        ASSERT_EQ(result->size(), 1u);
        const OnnxOutput& heat = result->front();
        // Stride two halves both sides, 8 to 4, which leaves 16 values.
        EXPECT_EQ(heat.shape, (std::vector<int>{1, 1, 4, 4}));
        EXPECT_TRUE(heat.float32);
        ASSERT_EQ(heat.values.size(), 16u);
        // Each cell is twice the input pixel at twice its position.
        for (std::size_t y = 0; y < 4; ++y)
            for (std::size_t x = 0; x < 4; ++x)
                EXPECT_FLOAT_EQ(heat.values[y * 4 + x], 2.0f * input[(2 * y) * 8 + 2 * x]) << x << ", " << y;
    }
}

TEST(OnnxRunnerTest, RefusesMissingFilesBadBytesAndInputsThatDoNotFillTheShape)
{
    quor::test::TempDir dir;
    EXPECT_EQ(OnnxRunner::fromFile(dir / "missing.onnx").error().kind, OnnxRunFailure::Kind::unreadable);
    // A directory exists but cannot be read as a model, and it is reported like a missing file.
    EXPECT_EQ(OnnxRunner::fromFile(dir.path()).error().kind, OnnxRunFailure::Kind::unreadable);
    // For bad bytes just the refusal is checked; the failure kind is left open.
    EXPECT_FALSE(OnnxRunner::fromBytes(bytesOf(Proto().varint(1, 7).str())));
    EXPECT_FALSE(OnnxRunner::fromBytes(bytesOf("\x0B")));

    auto runner = OnnxRunner::fromBytes(bytesOf(strideTwoNetwork(8, 1.0f, {})));
    ASSERT_TRUE(runner);
    const std::string outputs[] = {"heat"};
    const std::vector<float> shortInput = ramp(63), input = ramp(64);
    const int shape[] = {1, 1, 8, 8};
    const int negative[] = {1, 1, -8, -8};
    // The first case is one value short of 64. In the second, -8 times -8 is again 64, so
    // comparing the product with the input size would not catch it. The third has neither values
    // nor dimensions.
    const struct {
        std::span<const float> input;
        std::span<const int> shape;
    } cases[] = {{shortInput, shape}, {input, negative}, {{}, {}}};
    for (const auto& bad : cases) {
        const auto result = runner->run("image", bad.input, bad.shape, outputs);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, OnnxRunFailure::Kind::failed);
    }
    // An unknown output name is OpenCV's own refusal, not a crash.
    const std::string unknown[] = {"nowhere"};
    // Input and shape are valid here, so the output name is the one thing left to fail on.
    const auto result = runner->run("image", input, shape, unknown);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, OnnxRunFailure::Kind::failed);
    EXPECT_FALSE(result.error().detail.empty());
}

} // namespace
} // namespace quor::onnx
