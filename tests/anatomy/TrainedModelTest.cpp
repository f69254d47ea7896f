// SPDX-License-Identifier: LicenseRef-Quor
// The committed network on the canonical jaw phantom of resources/models.
#include "anatomy/AnatomyTeethMap.h"
#include "anatomy/SegmentationModel.h"
#include "anatomy/SegmentationRun.h"

#include "AnatomyFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

namespace quor::anatomy {
namespace {

// Teeth found, exact tooth numbers and upper/lower and left/right swaps the committed
// model and numbering reach on the held-out head (25 teeth).
constexpr int kHeldOutFound = 25;
constexpr int kHeldOutExact = 25;
constexpr int kHeldOutJawSwaps = 0;
constexpr int kHeldOutSideSwaps = 0;

/// 160 x 160 x 100 voxels of 0.5 mm, HU as little-endian int16 (see make_test_phantom.py).
volume::Volume loadJawPhantom()
{
    constexpr int side = 160, slices = 100;
    std::vector<std::int16_t> hu(static_cast<std::size_t>(side) * side * slices);
    const std::string path = std::string(QUOR_TEST_DATA_DIR) + "/anatomy/jaw-phantom.i16.gz";
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return {};
    const auto bytes = static_cast<unsigned>(hu.size() * sizeof(std::int16_t));
    const int read = gzread(file, hu.data(), bytes);
    gzclose(file);
    if (read != static_cast<int>(bytes))
        return {};
    return test::makeHUVolume(side, side, slices, {0.5, 0.5, 0.5}, [&](int x, int y, int z) {
        return static_cast<double>(hu[static_cast<std::size_t>(x + side * (y + side * z))]);
    });
}

TEST(TrainedModelTest, FindsTheTeethAndBothCanalsOfThePhantom)
{
    const volume::Volume volume = loadJawPhantom();
    ASSERT_EQ(volume.slices, 100) << "phantom file missing or short";
    const quor::test::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    const auto result = segmentAnatomy(volume, std::filesystem::path(QUOR_SOURCE_MODEL_DIR) / "quorSeg.onnx");
    ASSERT_TRUE(result) << "the model did not load";
    EXPECT_EQ(result->turn.source, SegmentationTurn::Source::tags);

    const auto count = [&](std::uint8_t label) {
        return std::count(result->classes.begin(), result->classes.end(), label);
    };
    EXPECT_GT(count(3), 300) << "left canal";
    EXPECT_GT(count(4), 300) << "right canal";

    const auto map = AnatomyTeethMap::build(*result, volume);
    ::unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(map);
    const auto upper = std::count_if(map->teeth.begin(), map->teeth.end(), [](const AnatomyTooth& t) { return t.fdi < 30; });
    const auto lower = static_cast<std::ptrdiff_t>(map->teeth.size()) - upper;
    // The phantom has 16 teeth in each jaw; the network tells the jaws apart well
    // but its FDI numbers are weak (MODEL.md), so pieces of one tooth may merge or split.
    EXPECT_GE(map->teeth.size(), 16U);
    EXPECT_GE(upper, 6);
    EXPECT_GE(lower, 6);
    // The phantom's teeth sit between 7 and 47 mm deep along the rows.
    for (const AnatomyTooth& tooth : map->teeth) {
        EXPECT_GT(tooth.centerMM[1], 10.0F) << tooth.fdi;
        EXPECT_LT(tooth.centerMM[1], 70.0F) << tooth.fdi;
    }
}

/// A head of the second phantom model, which the network never trained on
/// (resources/models/eval_seg.py --fixture): int16 HU volume and its teeth.
struct HeldOutHead {
    volume::Volume volume;
    std::vector<std::pair<int, std::array<float, 3>>> teeth; // FDI, centre (mm)
};

HeldOutHead loadHeldOutHead()
{
    const std::string stem = std::string(QUOR_TEST_DATA_DIR) + "/anatomy/heldout-head";
    std::ifstream list(stem + ".txt");
    int cols = 0, rows = 0, slices = 0;
    double voxel = 0.0;
    if (!(list >> cols >> rows >> slices >> voxel))
        return {};
    HeldOutHead head;
    int fdi = 0;
    std::array<float, 3> centre{};
    while (list >> fdi >> centre[0] >> centre[1] >> centre[2])
        head.teeth.emplace_back(fdi, centre);
    std::vector<std::int16_t> hu(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) *
                                 static_cast<std::size_t>(slices));
    gzFile file = gzopen((stem + ".i16.gz").c_str(), "rb");
    if (!file)
        return {};
    const auto bytes = static_cast<unsigned>(hu.size() * sizeof(std::int16_t));
    const int read = gzread(file, hu.data(), bytes);
    gzclose(file);
    if (read != static_cast<int>(bytes))
        return {};
    head.volume = test::makeHUVolume(cols, rows, slices, {voxel, voxel, voxel}, [&](int x, int y, int z) {
        return static_cast<double>(hu[static_cast<std::size_t>(x + cols * (y + rows * z))]);
    });
    return head;
}

/// The most common tooth number of the map within 2 mm of `centre`; 0 when none lies there.
int numberNear(const AnatomyTeethMap& map, const std::array<float, 3>& centre)
{
    std::map<int, int> counts;
    const float step = 0.25F;
    for (float dz = -2.0F; dz <= 2.0F; dz += step)
        for (float dy = -2.0F; dy <= 2.0F; dy += step)
            for (float dx = -2.0F; dx <= 2.0F; dx += step) {
                if (dx * dx + dy * dy + dz * dz > 4.0F)
                    continue;
                const std::uint8_t label =
                    AnatomyTeethMap::toothLabelOf(map.labelAt({centre[0] + dx, centre[1] + dy, centre[2] + dz}));
                const auto tooth = std::find_if(map.teeth.begin(), map.teeth.end(),
                                                [&](const AnatomyTooth& t) { return label > 2 && t.label == label; });
                if (tooth != map.teeth.end())
                    ++counts[tooth->fdi];
            }
    const auto best = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return best == counts.end() ? 0 : best->first;
}

TEST(TrainedModelTest, NumbersTheTeethOfAHeadUnlikeItsTrainingData)
{
    const HeldOutHead head = loadHeldOutHead();
    ASSERT_EQ(head.teeth.size(), 25U) << "held-out head missing or short";
    ASSERT_EQ(head.volume.slices, 112);
    const quor::test::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    const auto result = segmentAnatomy(head.volume, std::filesystem::path(QUOR_SOURCE_MODEL_DIR) / "quorSeg.onnx");
    ASSERT_TRUE(result) << "the model did not load";
    const auto map = AnatomyTeethMap::build(*result, head.volume);
    ::unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(map);
    int found = 0, exact = 0, jawSwaps = 0, sideSwaps = 0;
    std::string wrong;
    for (const auto& [fdi, centre] : head.teeth) {
        const int number = numberNear(*map, centre);
        if (number == 0)
            continue;
        ++found;
        exact += number == fdi ? 1 : 0;
        jawSwaps += (fdi < 30) != (number < 30) ? 1 : 0;
        const auto left = [](int n) { return n / 10 == 2 || n / 10 == 3; };
        sideSwaps += left(fdi) != left(number) ? 1 : 0;
        if (number != fdi)
            wrong += " " + std::to_string(fdi) + ">" + std::to_string(number);
    }
    // What the committed network and numbering reach on this head (MODEL.md has the
    // figures over 50 such heads); a model or numbering that does worse fails here.
    EXPECT_GE(found, kHeldOutFound) << wrong;
    EXPECT_GE(exact, kHeldOutExact) << wrong;
    EXPECT_LE(jawSwaps, kHeldOutJawSwaps) << wrong;
    EXPECT_LE(sideSwaps, kHeldOutSideSwaps) << wrong;
}

} // namespace
} // namespace quor::anatomy
