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
#include <cstring>

namespace quor::anatomy {
namespace {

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

} // namespace
} // namespace quor::anatomy
