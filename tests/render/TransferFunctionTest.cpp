// SPDX-License-Identifier: LicenseRef-Quor
#include "render/TransferFunction.h"
#include "render/VolumeTFPreset.h"

#include <gtest/gtest.h>

namespace quor::render {
namespace {

// Copies the four bytes of entry i, so a failed comparison prints the whole RGBA group. There is
// no range check: i must be below table.size() / 4.
std::vector<std::uint8_t> entry(const std::vector<std::uint8_t>& table, std::size_t i)
{
    return {table[i * 4], table[i * 4 + 1], table[i * 4 + 2], table[i * 4 + 3]};
}

TEST(TransferFunctionTest, SamplingFollowsTheControlPoints)
{
    // Two points share HU 100 and form a step: alpha climbs from 0 to 1 up to 100, then starts
    // again at 0.2 and reaches 0.4 at 200.
    const std::vector<TFPoint> points = {{0, {0, 0, 0}, 0}, {100, {1, 0.5f, 0}, 1}, {100, {0, 0, 1}, 0.2f},
                                         {200, {0, 0, 1}, 0.4f}};
    EXPECT_EQ(sampleTransferFunction({}, 10).alpha, 0.0f);
    EXPECT_EQ(sampleTransferFunction(points, -50).alpha, 0.0f);     // below the first point
    EXPECT_EQ(sampleTransferFunction(points, 500).alpha, 0.4f);     // above the last point
    EXPECT_FLOAT_EQ(sampleTransferFunction(points, 50).alpha, 0.5f); // halfway
    EXPECT_FLOAT_EQ(sampleTransferFunction(points, 50).color.y, 0.25f);
    // On a step the earlier point wins.
    EXPECT_EQ(sampleTransferFunction(points, 100).alpha, 1.0f);
    // Past the step the later of the two points at 100 is the start: 0.2 to 0.4, halfway 0.3.
    // Starting from the earlier one would give 0.7.
    EXPECT_FLOAT_EQ(sampleTransferFunction(points, 150).alpha, 0.3f);
}

TEST(TransferFunctionTest, BakingEdgeCases)
{
    // Sizes 0 and 1 both give two entries, which is 8 bytes. With no control points they are all
    // zero.
    EXPECT_EQ(bakeTransferFunctionLUT(0, {}, 0, 1), std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(bakeTransferFunctionLUT(1, TransferFunctions::teeth().points, -1000, 4000).size(), 8u);

    const auto& teeth = TransferFunctions::teeth();
    const auto table = bakeTransferFunctionLUT(256, teeth.points, teeth.huMin, teeth.huMax);
    ASSERT_EQ(table.size(), 1024u);
    EXPECT_EQ(entry(table, 0), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(entry(table, 255), (std::vector<std::uint8_t>{255, 255, 255, 255}));
    // Entry 102 lies at HU 1000 (5000 * 102 / 255); between 400 (alpha 0) and 1100 (0.05).
    EXPECT_EQ(table[102 * 4 + 0], 219); // t = 600 / 700 towards colour 1.00
    // The byte is rounded to nearest; cutting off the fraction would give 10.
    EXPECT_EQ(table[102 * 4 + 3], 11);  // 0.05 * 600 / 700 * 255 = 10.93
}

TEST(TransferFunctionTest, BakingSortsAndHandlesAnEmptySpan)
{
    const std::vector<TFPoint> unsorted = {{100, {1, 1, 1}, 1}, {0, {0, 0, 0}, 0}};
    // Three entries over 0 to 100 lie at HU 0, 50 and 100, so the middle one is half of 255.
    const auto sorted = bakeTransferFunctionLUT(3, unsorted, 0, 100);
    EXPECT_EQ(entry(sorted, 1), (std::vector<std::uint8_t>{128, 128, 128, 128})); // 127.5 rounds up
    // huMax <= huMin: span 0.0001, every entry at or just above huMin.
    const auto flat = bakeTransferFunctionLUT(4, unsorted, 50, 10);
    // All four entries sample at about HU 50, halfway between the points at 0 and 100, hence 0.5 *
    // 255 rounded up.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(entry(flat, i), (std::vector<std::uint8_t>{128, 128, 128, 128}));
}

TEST(TransferFunctionTest, BlendingMixesByOpacity)
{
    // A curve with a single point has the same colour and alpha at any HU, so the entries of a
    // table are equal and checking entry 0 is enough.
    const std::vector<TFPoint> red = {{0, {1, 0, 0}, 1}};
    const std::vector<TFPoint> blueClear = {{0, {0, 0, 1}, 0}};
    const std::vector<TFPoint> blue = {{0, {0, 0, 1}, 0.5f}};
    EXPECT_EQ(blendTransferFunctionLUTs(red, blue, 2, 0, 1, 0, 1, 0), bakeTransferFunctionLUT(2, red, 0, 1));
    EXPECT_EQ(blendTransferFunctionLUTs(red, blue, 2, 0, 1, 0, 1, 1), bakeTransferFunctionLUT(2, blue, 0, 1));
    // A mix factor above 1 is clamped, so 7 gives the same table as 1.
    EXPECT_EQ(blendTransferFunctionLUTs(red, blue, 2, 0, 1, 0, 1, 7), bakeTransferFunctionLUT(2, blue, 0, 1));
    // t = 0.25: wA = 0.75, wB = 0.25 * 128 / 255; colours weighted by them.
    const auto quarter = blendTransferFunctionLUTs(red, blue, 2, 0, 1, 0, 1, 0.25f);
    // wB is 0.1255 and the sum 0.8755. Red is 0.75 / 0.8755 * 255 = 218.4, blue 0.1255 / 0.8755 *
    // 255 = 36.6 and alpha 0.8755 * 255 = 223.3.
    EXPECT_EQ(entry(quarter, 0), (std::vector<std::uint8_t>{218, 0, 37, 223}));
    // Both transparent: plain mix of the colours, alpha 0.
    const std::vector<TFPoint> redClear = {{0, {1, 0, 0}, 0}};
    const auto clear = blendTransferFunctionLUTs(redClear, blueClear, 2, 0, 1, 0, 1, 0.5f);
    // Both weights are zero here, so a weighted mean would divide by zero; the colours are mixed
    // by t alone.
    EXPECT_EQ(entry(clear, 0), (std::vector<std::uint8_t>{128, 0, 128, 0}));
}

TEST(TransferFunctionTest, GrayscaleFromTheWindow)
{
    const auto gray = grayscaleTransferFunction(400, 2000);
    EXPECT_EQ(gray.name, "Серый");
    ASSERT_EQ(gray.points.size(), 5u);
    // The five points lie at the window centre, half a width and a full width to either side: 400
    // - 2000 = -1600, 400 - 1000 = -600, and so on.
    const float expected[5] = {-1600, -600, 400, 1400, 2400};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(gray.points[i].hu, expected[i]);
    EXPECT_EQ(gray.points[2].alpha, 0.5f);
    EXPECT_EQ(gray.huMin, -1600);
    EXPECT_EQ(gray.huMax, 2400);
}

TEST(VolumeTFPresetTest, RawValuesTitlesAndFunctions)
{
    using namespace VolumeTFPresets;
    // The raw values do not follow the numbers in the names, and fromStoredValue below reads these
    // same numbers, so renumbering the enum would change what a stored value means.
    EXPECT_EQ(rawValue(VolumeTFPreset::xray1), 9);
    EXPECT_EQ(rawValue(VolumeTFPreset::xray2), 5);
    EXPECT_EQ(fromRawValue(5), VolumeTFPreset::xray2);
    EXPECT_EQ(fromRawValue(10), std::nullopt);
    EXPECT_EQ(fromRawValue(-1), std::nullopt);
    EXPECT_EQ(title(VolumeTFPreset::allTissues), "Все ткани");
    EXPECT_EQ(title(VolumeTFPreset::xray1), "X-Ray 1");
    EXPECT_EQ(title(VolumeTFPreset::model), "Модель");
    EXPECT_EQ(transferFunction(VolumeTFPreset::model, 0, 1).name, "Зубы");
    // The grayscale function is built from the window passed in: 400 - 2000 = -1600.
    EXPECT_EQ(transferFunction(VolumeTFPreset::grayscale, 400, 2000).huMin, -1600);
    const auto x1 = transferFunction(VolumeTFPreset::xray1, 0, 1);
    const auto x2 = transferFunction(VolumeTFPreset::xray2, 0, 1);
    EXPECT_EQ(x1.name, "X-Ray");
    // Both x-ray presets bake to identical tables, though their raw values differ.
    EXPECT_EQ(bakeTransferFunctionLUT(256, x1.points, x1.huMin, x1.huMax),
              bakeTransferFunctionLUT(256, x2.points, x2.huMin, x2.huMax));
    EXPECT_TRUE(isSoftTissue(VolumeTFPreset::skin));
    EXPECT_FALSE(isSoftTissue(VolumeTFPreset::bone));
    EXPECT_EQ(xrayModeValue(VolumeXRayMode::projection), 2);
}

TEST(VolumeTFPresetTest, OfferedAndStoredPresets)
{
    using namespace VolumeTFPresets;
    using P = VolumeTFPreset;
    // Vector equality also checks the order. The two lists differ by enamel alone, which is
    // offered when the argument is true.
    EXPECT_EQ(offeredPresets(false),
              (std::vector<P>{P::teeth, P::bone, P::skin, P::allTissues, P::grayscale, P::xray1, P::xray2, P::plastic}));
    EXPECT_EQ(offeredPresets(true), (std::vector<P>{P::teeth, P::bone, P::skin, P::allTissues, P::grayscale, P::xray1,
                                                    P::xray2, P::enamel, P::plastic}));
    // Value 6 gives enamel with anatomy and falls back to teeth without it. Values outside the
    // enum, such as 10 and -1, also fall back to teeth.
    const struct {
        int stored;
        bool anatomy;
        P expected;
    } cases[] = {{5, false, P::xray2}, {9, false, P::xray1}, {8, true, P::teeth},  {6, false, P::teeth},
                 {6, true, P::enamel}, {10, false, P::teeth}, {-1, false, P::teeth}, {0, true, P::teeth},
                 {7, false, P::plastic}};
    for (const auto& c : cases)
        EXPECT_EQ(fromStoredValue(c.stored, c.anatomy), c.expected) << c.stored << " " << c.anatomy;
    // With false as the first argument the lens gets a contrasting look: an x-ray view gives
    // teeth, a bone view gives xray2.
    EXPECT_EQ(lensPreset(false, P::xray1), P::teeth);
    EXPECT_EQ(lensPreset(true, P::xray2), P::xray2);
    EXPECT_EQ(lensPreset(false, P::bone), P::xray2);
}

} // namespace
} // namespace quor::render
