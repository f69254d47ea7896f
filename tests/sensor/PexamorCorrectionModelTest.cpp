// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorCaiBridge.h"
#include "sensor/PexamorCorrectionModel.h"
#include "sensor/PexamorFrameProcessing.h"

#include "OnnxStandIn.h"
#include "platform/PluginLibrary.h"
#include "support/TempDir.h"
#include "support/WithoutFileAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace quor::sensor {
namespace {

namespace Model = PexamorCorrectionModel;
namespace fs = std::filesystem;
using ceph::test::Proto;

// A CAI model file is followed from disk to its output: reading it, checking its digest, finding
// the runtime plugin, running inference and turning bridge messages into error text. Tiny ONNX
// networks assembled in memory make the expected output computable by hand, and requests that
// differ in one respect show which message each failure gives. The shipped model is tested
// separately on a generated picture with known damage, where the undamaged original serves as the
// truth. Inference takes three planes of 424 × 288 values and gives back one.
constexpr int kRows = PexamorFrameProcessing::kTensorRows;
constexpr int kColumns = kFrameColumns;
constexpr std::size_t kPlane = PexamorFrameProcessing::kTensorPlane;

std::vector<std::uint8_t> modelBytesOf(const std::string& text) { return {text.begin(), text.end()}; }

/// Input "input" [1, 3, rows, cols] → output "output" [1, 1, rows, cols - kernelWidth + 1]:
/// a convolution that takes plane 0 times `scale` (and, for a kernel wider than 1, the
/// samples to its right with weight 0, which narrows the output).
std::string planeZeroNetwork(float scale, int kernelWidth = 1)
{
    // The weights have the shape 1 × 3 × 1 × kernelWidth, so index 0 is plane 0 at the leftmost
    // kernel column. With the others at 0, planes 1 and 2 cannot influence the output.
    std::vector<float> weights(static_cast<std::size_t>(3 * kernelWidth), 0.0f);
    weights[0] = scale;
    Proto node;
    // The numbers are ONNX protobuf field numbers: 1 for inputs, 2 for outputs, 3 for the name, 4
    // for the operator. Field 1 repeats, and Conv takes its inputs by position: data, weights,
    // bias.
    node.bytes(1, "input").bytes(1, "w").bytes(1, "b").bytes(2, "output").bytes(3, "conv").bytes(4, "Conv");
    node.message(5, ceph::test::intsAttribute("kernel_shape", {1, kernelWidth}));
    Proto graph;
    graph.message(1, node).bytes(2, "standin");
    // The names w and b must match the node's inputs, as this is how the weights and the bias
    // reach the convolution.
    graph.message(5, ceph::test::floatTensor("w", {1, 3, 1, kernelWidth}, weights))
        .message(5, ceph::test::floatTensor("b", {1}, {0.0f}));
    // There is no padding, so a kernel of width 2 turns 288 columns into 287. The declared output
    // shape has to follow that.
    graph.message(11, ceph::test::valueInfo("input", {1, 3, kRows, kColumns}))
        .message(12, ceph::test::valueInfo("output", {1, 1, kRows, kColumns - kernelWidth + 1}));
    Proto model;
    // Field 1 is the format version, field 7 the graph and field 8 the operator set, here version
    // 11.
    model.varint(1, 7).bytes(2, "quor-tests").message(7, graph).message(8, Proto().bytes(1, "").varint(2, 11));
    return model.str();
}

Model::CorrectionResources resourcesOf(const std::string& model)
{
    // The plugin path must be absolute; a relative one is rejected as an invalid request.
    return {modelBytesOf(model), platform::PluginLibrary::pathOf(kCaiRuntimePlugin)};
}

std::vector<float> rampInput()
{
    // Plane 0 is a ramp from 0 to 3.996 that repeats every 1,000 values, while planes 1 and 2 are
    // constant 1. A network that read the wrong plane would give a flat result.
    std::vector<float> input(3 * kPlane, 1.0f);
    for (std::size_t i = 0; i < kPlane; ++i)
        input[i] = static_cast<float>(i % 1000) / 250.0f;
    return input;
}

TEST(PexamorCorrectionModel, AcceptsOnlyTheApprovedModelFile)
{
    quor::test::TempDir dir;
    const std::string approvedBytes = "approved model";
    // The digest is computed from the test's own bytes and passed in, so the check runs without
    // the shipped model.
    const std::string digest = Model::digestText(modelBytesOf(approvedBytes));
    const auto approved = dir.write("CAI.mdl", approvedBytes);
    const auto loaded = Model::loadVerifiedModel(approved, digest);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, modelBytesOf(approvedBytes));

    ::mkfifo((dir / "pipe").c_str(), 0600);
    // The first file has the same length as the approved one and differs in its last letter, so a
    // size check would not catch it. The pipe has no writer: a plain blocking open for reading
    // would hang here instead of failing.
    for (const auto& file : {dir.write("one-byte-off.mdl", "approved modem"),
                             dir.write("one-byte-more.mdl", "approved model!"), dir.write("empty.mdl", ""),
                             dir.path(), dir / "pipe"})
        EXPECT_EQ(Model::loadVerifiedModel(file, digest).error(), Model::kUnsupportedModel) << file;
    // Without an approved digest nothing is accepted.
    EXPECT_EQ(Model::loadVerifiedModel(approved, "").error(), Model::kUnsupportedModel);
    // A file that cannot be read gets its own message, so the user can tell it from a model that
    // is not supported.
    EXPECT_TRUE(Model::loadVerifiedModel(dir / "missing.mdl", digest).error().starts_with("Не удалось прочитать файл модели: "));
}

TEST(PexamorCorrectionModel, ReadsAtMostOneBytePastTheLimit)
{
    quor::test::TempDir dir;
    const auto file = dir.write("big.mdl", "0123456789");
    // Limit 4 on a file of ten bytes gives five. The extra byte shows the caller that the file is
    // too long without reading the rest.
    EXPECT_EQ(Model::readModelFile(file, 4).value(), modelBytesOf("01234"));
    // A file exactly as long as the limit comes back whole, with no extra byte.
    EXPECT_EQ(Model::readModelFile(file, 10).value(), modelBytesOf("0123456789"));
    EXPECT_TRUE(Model::readModelFile(dir.write("empty.mdl", ""), 4).value().empty());
}

TEST(PexamorCorrectionModel, TheShippedModelIsTheApprovedOne)
{
    const fs::path shipped = fs::path(QUOR_SOURCE_MODEL_DIR) / "CAI.mdl";
    // No digest is passed, so the file is held against the built-in default. Replacing the model
    // file without changing that digest fails here.
    const auto loaded = Model::loadVerifiedModel(shipped);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(Model::shippedModelFolder(), fs::path(QUOR_SOURCE_MODEL_DIR)); // nothing installed beside the tests
}

TEST(PexamorCorrectionModel, RuntimeIsAvailableOnlyAsAReadableFile)
{
    EXPECT_TRUE(caiRuntimeAvailable());
    EXPECT_TRUE(Model::isRuntimeAvailable()); // the plugin built beside the tests
    quor::test::TempDir dir;
    EXPECT_FALSE(Model::isRuntimeAvailable(dir / "missing.so"));
    EXPECT_FALSE(Model::isRuntimeAvailable(dir.path()));
    EXPECT_FALSE(Model::isRuntimeAvailable({}));
    // This file exists and has content, so only its permissions can make it unavailable.
    const auto locked = dir.write("locked.so", "x");
    fs::permissions(locked, fs::perms::none);
    // A privileged user could read the file in spite of its permissions, so the check runs with
    // that power dropped.
    const auto failures = quor::test::runWithoutFileAccess([&]() -> std::string {
        return Model::isRuntimeAvailable(locked) ? "a file that cannot be read counts as the runtime" : "";
    });
    if (!failures)
        GTEST_SKIP() << "cannot drop the power to read any file here";
    EXPECT_EQ(*failures, "");
}

TEST(PexamorCorrectionModel, RunsTheNetworkThroughThePlugin)
{
    const std::vector<float> input = rampInput();
    const auto output = Model::infer(input, kColumns, kRows, resourcesOf(planeZeroNetwork(2.0f)));
    ASSERT_TRUE(output) << output.error();
    ASSERT_EQ(output->size(), kPlane);
    // A step of 997 visits 123 samples spread over rows and ramp positions. At i = 997 the input
    // is 3.988 and the output must be 7.976.
    for (std::size_t i = 0; i < kPlane; i += 997)
        EXPECT_FLOAT_EQ((*output)[i], 2.0f * input[i]) << i;
}

TEST(PexamorCorrectionModel, BadRequestsFailWithTheBridgesMessage)
{
    const std::vector<float> input = rampInput();
    // The span covers 366,335 of the 366,336 values that 3 × 424 × 288 requires.
    const std::span<const float> short_(input.data(), input.size() - 1);
    const std::string good = planeZeroNetwork(1.0f);
    auto relative = resourcesOf(good);
    relative.runtimeURL = "lib/quor/quor_cai_onnx.so";
    auto noModel = resourcesOf(good);
    noModel.model.clear();
    auto missing = resourcesOf(good);
    missing.runtimeURL = "/nonexistent/quor_cai_onnx.so";
    const std::string prefix = Model::kInferenceFailedPrefix;

    // The input is a view, so the vector behind it must outlive the cases. The resources are held
    // by value, which lets each case change its own copy.
    struct Case {
        const char* name;
        std::span<const float> input;
        int width, height;
        Model::CorrectionResources resources;
        std::string message;
    };
    // Each case spoils one thing in a request that otherwise works, so the message belongs to that
    // fault alone. In the last one inference itself runs, but a kernel of width 2 gives 287
    // columns instead of 288.
    const std::vector<Case> cases{
        {"relative runtime path", input, kColumns, kRows, relative, "Invalid CAI request"},
        {"no model", input, kColumns, kRows, noModel, "Invalid CAI request"},
        {"zero height", input, kColumns, 0, resourcesOf(good), "Invalid CAI request"},
        {"one value short", short_, kColumns, kRows, resourcesOf(good), "Invalid CAI tensor size"},
        {"missing runtime", input, kColumns, kRows, missing, "модуль нейросети quor_cai_onnx.so не найден"},
        {"narrower output", input, kColumns, kRows, resourcesOf(planeZeroNetwork(1.0f, 2)),
         "Unexpected CAI output type or shape"},
    };
    for (const Case& c : cases) {
        const auto result = Model::infer(c.input, c.width, c.height, c.resources);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), prefix + c.message) << c.name;
    }
    // Bytes that are no network get the runtime's own text.
    const auto broken = Model::infer(input, kColumns, kRows, resourcesOf("not a network"));
    ASSERT_FALSE(broken);
    // The wording after the prefix belongs to the runtime, so the test asks only that there is
    // some.
    EXPECT_GT(broken.error().size(), prefix.size());
    EXPECT_TRUE(broken.error().starts_with(prefix));
}

TEST(PexamorCorrectionModel, AThirdPartyLibraryHasNoRuntimeEntryPoint)
{
    // libm loads as a shared library but does not export the runtime's entry point, so the failure
    // comes after loading, unlike the missing file above.
    const fs::path libm = "/lib/x86_64-linux-gnu/libm.so.6";
    if (!fs::exists(libm))
        GTEST_SKIP() << "no libm at " << libm;
    const std::vector<float> input = rampInput();
    // These bytes are no network either, yet the expected message is about the API: the entry
    // point is looked up before the model's content matters.
    Model::CorrectionResources resources{modelBytesOf("model"), libm};
    EXPECT_EQ(Model::infer(input, kColumns, kRows, resources).error(),
              std::string(Model::kInferenceFailedPrefix) + "ONNX Runtime C API version is unavailable");
}

TEST(PexamorCorrectionModel, LongMessagesAreCutAndABrokenCharacterReplaced)
{
    std::string message;
    for (int i = 0; i < 300; ++i)
        message += "ж"; // two bytes each: 511 ends inside a character
    std::array<char, 512> buffer{};
    // Of the 600 bytes, 511 fit beside the terminating NUL: 255 whole characters and the first
    // byte of the next one.
    writeCaiMessage(buffer.data(), buffer.size(), message);
    EXPECT_EQ(std::string(buffer.data()).size(), 511u);
    // The lone first byte becomes U+FFFD, so the shown text is valid UTF-8 again.
    const std::string shown = Model::bridgeMessage(buffer);
    EXPECT_EQ(shown, message.substr(0, 510) + "\uFFFD");
    // No terminating NUL: all 512 bytes count.
    buffer.fill('a');
    // Reading up to a NUL would run past the end of this buffer, so the length has to be limited
    // by its size.
    EXPECT_EQ(Model::bridgeMessage(buffer), std::string(512, 'a'));
    writeCaiMessage(nullptr, 0, message); // nothing to write into, and no crash
}

} // namespace
} // namespace quor::sensor

namespace quor::sensor {
namespace {

/// A frame the shipped network has never seen: an exposed field darkening towards one
/// edge, two teeth (crown and root) and sensor noise, in counts.
std::vector<float> testPicture()
{
    // The fixed seed repeats the noise from run to run, and with it the measured error.
    std::mt19937 random(58);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> counts(kFrameSamples);
    for (int r = 0; r < kFrameRows; ++r)
        for (int c = 0; c < kFrameColumns; ++c) {
            // The slope adds up to 0.6 from the first row to the last, and a weak ripple keeps the
            // field from being smooth.
            double attenuation = 0.6 * r / kFrameRows + 0.08 * std::sin(c / 17.0) * std::cos(r / 23.0);
            // Each pair is the centre column of a tooth and the row on which its crown is centred;
            // the root starts at that row.
            for (const auto& [cx, top] : {std::pair{90.0, 120.0}, std::pair{200.0, 100.0}}) {
                const double dx = (c - cx) / 38.0;
                const double crown = 1.0 - dx * dx - std::pow((r - top) / 70.0, 2.0);
                // The root's half-width shrinks from 38 columns to 15 over its 230 rows. Outside
                // them the term is 0, so the divisor cannot reach 0.
                const double root = r > top && r < top + 230 ? 1.0 - std::pow((c - cx) / (38.0 - 0.1 * (r - top)), 2.0) : 0.0;
                // The 0.0 in the maximum keeps the square root defined outside a tooth, where
                // crown and root can both be negative.
                attenuation += 1.3 * std::sqrt(std::max({crown, root, 0.0}));
            }
            // Counts fall exponentially with attenuation: 1.3 at the middle of a tooth alone
            // leaves about 8,176 of 30,000.
            const double exposed = 30'000.0 * std::exp(-attenuation);
            // The noise grows with the square root of the signal, about 121 counts at 30,000.
            counts[static_cast<std::size_t>(r * kFrameColumns + c)] =
                static_cast<float>(exposed + 0.7 * std::sqrt(exposed) * static_cast<double>(noise(random)));
        }
    return counts;
}

TEST(PexamorCorrectionModel, TheShippedModelRestoresMaskedSamples)
{
    const auto model = Model::loadVerifiedModel(fs::path(QUOR_SOURCE_MODEL_DIR) / "CAI.mdl");
    ASSERT_TRUE(model) << model.error();
    const std::vector<float> truth = testPicture();

    // Damage: 1.5 % single pixels, two rows, one column, and the read-out band scaled.
    PexamorPreparedFrame frame{truth, std::vector<std::uint8_t>(kFrameSamples, 0)};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
        const int r = static_cast<int>(i) / kFrameColumns;
        const int c = static_cast<int>(i) % kFrameColumns;
        // The random draw stands first, so it happens for every sample and the scattered pixels do
        // not depend on which lines are damaged.
        if (unit(random) < 0.015f || r == 100 || r == 101 || c == 150) {
            frame.repairMask[i] = 1;
            frame.values[i] = 0.0f;
        }
        // Band samples are scaled but not masked. The network learns of them through the third
        // input plane, not through the mask.
        if (r >= 204 && r <= 210)
            frame.values[i] *= 0.8f;
    }
    const std::vector<float> tensor = PexamorFrameProcessing::buildModelInput(frame);
    const auto output = Model::infer(tensor, kColumns, kRows, {*model, platform::PluginLibrary::pathOf(kCaiRuntimePlugin)});
    ASSERT_TRUE(output) << output.error();

    double rebuiltError = 0.0;
    std::size_t rebuilt = 0;
    // The output has one row more than the frame; the loop stops at the frame's samples and leaves
    // that row out.
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
        const int r = static_cast<int>(i) / kFrameColumns;
        // The network works in log10(counts + 1), so the truth is converted before it is compared.
        const float expected = std::log10(truth[i] + 1.0f);
        if (frame.repairMask[i] || (r >= 204 && r <= 210)) {
            rebuiltError += std::abs(static_cast<double>((*output)[i] - expected));
            ++rebuilt;
        } else {
            // Samples outside the mask and the band must pass through unchanged, apart from
            // rounding.
            ASSERT_NEAR((*output)[i], tensor[i], 1e-5f) << "a good sample changed at " << i;
        }
    }
    // Measured 0.0043 (about 1 % in counts; resources/models/MODEL_CAI.md). The bound
    // leaves room for other CPUs' arithmetic, not for a network that misses its inputs.
    EXPECT_LT(rebuiltError / static_cast<double>(rebuilt), 0.008);
}

} // namespace
} // namespace quor::sensor
