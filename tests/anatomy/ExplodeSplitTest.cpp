// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/ExplodeSplit.h"

#include "AnatomyFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quor::anatomy {
namespace {

using test::gridIndex;

TEST(ExplodeSplitTest, PlaneFitsFallBackAndDropOutliers)
{
    std::vector<ExplodeSplit::PlanePoint> points;
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 6; ++y)
            points.push_back({double(x), double(y), 2.0 + 0.5 * x - 0.25 * y});
    const auto exact = ExplodeSplit::fitPlane(points, true, true);
    ASSERT_TRUE(exact);
    EXPECT_NEAR((*exact)[0], 2.0, 1e-9);
    EXPECT_NEAR((*exact)[1], 0.5, 1e-9);
    EXPECT_NEAR((*exact)[2], -0.25, 1e-9);

    // Points on one column cannot fix the x slope: the cascade drops x.
    const std::vector<ExplodeSplit::PlanePoint> line{{3, 0, 1}, {3, 1, 2}, {3, 2, 3}};
    EXPECT_FALSE(ExplodeSplit::fitPlane(line, true, true));
    const auto sloped = ExplodeSplit::robustPlane(line);
    ASSERT_TRUE(sloped);
    EXPECT_NEAR((*sloped)[1], 0.0, 1e-12);
    EXPECT_NEAR((*sloped)[2], 1.0, 1e-9);

    points.push_back({2.0, 2.0, 60.0});
    const auto robust = ExplodeSplit::robustPlane(points);
    ASSERT_TRUE(robust);
    EXPECT_NEAR((*robust)[0], 2.0, 1e-9);
    EXPECT_FALSE(ExplodeSplit::robustPlane({}));
}

TEST(ExplodeSplitTest, MedianFilterTakesTheUpperMedianOfClippedWindows)
{
    const std::vector<std::int32_t> values{9, 1, 5, 3, 7, 2};
    // Corner (0, 0) sees 9, 1, 3, 7 -> sorted 1 3 7 9 -> index 2 = 7.
    EXPECT_EQ(ExplodeSplit::medianFilter3x3(values, 3, 2), (std::vector<std::int32_t>{7, 5, 5, 7, 5, 5}));
}

TEST(ExplodeSplitTest, CrownClassesJoinTheNearerJaw)
{
    std::vector<std::uint8_t> labels(65536 * 12, 0);
    labels[gridIndex(5, 5, 2)] = 36;  // lower tooth
    labels[gridIndex(5, 5, 4)] = 8;   // two above it, five below the upper tooth
    labels[gridIndex(5, 5, 9)] = 21;
    labels[gridIndex(7, 7, 3)] = 1;   // equal distances: above the jaws' mid height goes up
    labels[gridIndex(7, 7, 5)] = 9;
    labels[gridIndex(7, 7, 7)] = 2;
    labels[gridIndex(9, 9, 0)] = 10;  // a column without jaw cells: tie rule only
    const auto groups = ExplodeSplit::jawGroups(labels, 256, 12);
    EXPECT_EQ(groups[gridIndex(5, 5, 4)], 3);
    EXPECT_EQ(groups[gridIndex(5, 5, 2)], 3);
    EXPECT_EQ(groups[gridIndex(5, 5, 9)], 4);
    // Mean lower slice (2 + 3) / 2, upper (9 + 7) / 2: mid 5.25, so slice 5 joins the lower teeth.
    EXPECT_EQ(groups[gridIndex(7, 7, 5)], 3);
    EXPECT_EQ(groups[gridIndex(9, 9, 0)], 3);
    EXPECT_EQ(groups[gridIndex(3, 3, 3)], 0);
}

/// Half-resolution groups: lower teeth on slices 0...9 and upper teeth on 12...21
/// in the first `columns` columns of row 0.
std::vector<std::uint8_t> bitingColumns(int columns)
{
    std::vector<std::uint8_t> groups(128 * 128 * 24, 0);
    for (int c = 0; c < columns; ++c)
        for (int z = 0; z < 22; ++z)
            if (z < 10 || z >= 12)
                groups[static_cast<std::size_t>(c % 128 + 128 * (c / 128) + 128 * 128 * z)] = z < 10 ? 3 : 4;
    return groups;
}

TEST(ExplodeSplitTest, CutNeedsFiftyReliableColumnsAndFindsTheBite)
{
    EXPECT_FALSE(ExplodeSplit::cut(bitingColumns(49), 128, 128, 24));
    const auto bite = ExplodeSplit::cut(bitingColumns(50), 128, 128, 24);
    ASSERT_TRUE(bite);
    // The cost is lowest at steps 10, 11 and 12: plane points at 11.
    EXPECT_NEAR(bite->bite[0], 11.0, 1e-9);
    EXPECT_EQ(bite->heights[10], 11);

    // A column with only 4 upper-tooth cells is not reliable.
    std::vector<std::uint8_t> weak = bitingColumns(50);
    for (int z = 16; z < 22; ++z)
        weak[static_cast<std::size_t>(49 + 128 * 128 * z)] = 0;
    EXPECT_FALSE(ExplodeSplit::cut(weak, 128, 128, 24));
}

TEST(ExplodeSplitTest, SplitsTheMaskAtTheBiteInStoredSliceOrder)
{
    const quor::test::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    const volume::Volume volume = test::makeHUVolume(64, 64, 40, {1.0, 1.0, 0.5}, [](int, int, int) { return 0.0; });
    SegmentationResult result = test::makeSegmentation(40);
    result.field = {300, 256, -20, 0, 0, 40};
    result.turn.flipZ = true;
    // Lower teeth on turned slices 0...19, upper on 24...43 would overflow: use 0...17 and 22...39.
    for (int y = 0; y < 20; y += 2)
        for (int x = 0; x < 20; x += 2)
            for (int z = 0; z < 40; ++z)
                if (z < 18 || z >= 22)
                    result.classes[gridIndex(x + 100, y + 100, z)] = z < 18 ? 46 : 16;
    const auto mask = ToothSegMask::make(volume, result);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->up, (std::array{0.0F, 0.0F, -1.0F}));
    EXPECT_EQ(mask->size, 300);
    EXPECT_EQ(mask->depth, 40);
    ASSERT_EQ(mask->labels.size(), 300U * 256U * 40U);
    // The bite lies near turned slice 20; turned slice t is stored at 39 - t.
    const auto at = [&](int x, int y, int stored) {
        return mask->labels[static_cast<std::size_t>(x) + 300U * (static_cast<std::size_t>(y) + 256U * static_cast<std::size_t>(stored))];
    };
    EXPECT_EQ(at(10, 10, 39), 1); // turned slice 0: below the bite
    EXPECT_EQ(at(10, 10, 0), 2);  // turned slice 39: above
    // Outside the 256 window (mask columns 276...299) the bite plane carries on.
    EXPECT_EQ(at(290, 10, 39), 1);
    EXPECT_EQ(at(290, 10, 0), 2);
    const std::string log = quor::test::TempDir::read(dir / "Marbelquist2" / "anatomy.log");
    EXPECT_NE(log.find("[Seg] разрез и зубы: "), std::string::npos);
    EXPECT_NE(log.find("[Seg] готово: 40 срезов, разворот SegmentationTurn(flipX: false, flipY: false, flipZ: true"),
              std::string::npos);

    EXPECT_FALSE(ToothSegMask::make(volume, test::makeSegmentation(40)));
    EXPECT_NE(quor::test::TempDir::read(dir / "Marbelquist2" / "anatomy.log")
                  .find("[Seg] обеих челюстей не видно — ИИ-разрыв не строится"),
              std::string::npos);
    ::unsetenv("XDG_DATA_HOME");
}

TEST(ExplodeSplitTest, SplitsJawsOnSlicesThickerThanThePixels)
{
    const quor::test::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    // Teeth of seven stored slices in each jaw, three slices apart. Where the slices are
    // 1 mm over 0.5 mm pixels (every second slice kept) they are 7 mm tall, enough to find
    // the bite; where the slices are as close as the pixels they are 3.5 mm, too short.
    struct Case {
        double sliceMM;
        bool split;
    };
    for (const Case c : {Case{1.0, true}, Case{1.5, true}, Case{0.5, false}}) {
        SCOPED_TRACE(c.sliceMM);
        const volume::Volume volume =
            test::makeHUVolume(64, 64, 24, {0.5, 0.5, c.sliceMM}, [](int, int, int) { return 0.0; });
        SegmentationResult result = test::makeSegmentation(24);
        result.field = {256, 256, 0, 0, 0, 24};
        for (int y = 0; y < 20; y += 2)
            for (int x = 0; x < 20; x += 2)
                for (int z = 0; z < 17; ++z)
                    if (z < 7 || z >= 10)
                        result.classes[gridIndex(x + 100, y + 100, z)] = z < 7 ? 46 : 16;
        const auto mask = ToothSegMask::make(volume, result);
        ASSERT_EQ(mask.has_value(), c.split);
        if (!c.split)
            continue;
        ASSERT_EQ(mask->labels.size(), 256U * 256U * 24U);
        const auto at = [&](int x, int y, int stored) {
            return mask->labels[static_cast<std::size_t>(x) +
                                256U * (static_cast<std::size_t>(y) + 256U * static_cast<std::size_t>(stored))];
        };
        // A cell between the teeth: below the bite under the lower teeth, above it over the upper.
        EXPECT_EQ(at(101, 101, 3), 1);
        EXPECT_EQ(at(101, 101, 6), 1);
        EXPECT_EQ(at(101, 101, 10), 2);
        EXPECT_EQ(at(101, 101, 15), 2);
    }
    ::unsetenv("XDG_DATA_HOME");
}

/// A head of 256 x 256 x 40 cells (0.5 mm) whose lower jaw rises above the bite at the back:
/// teeth biting at slice 20, the body of the lower jaw under them, the upper jaw above, and
/// a ramus up to slice 37 that the network leaves unlabelled and, from slice 28 on, calls
/// upper-jaw bone (as it does: the ramus carries no teeth). Beside it: a loose piece of
/// bone, a skull piece touching the ramus through a contact one cell thin, bone on the
/// upper jaw, a sinus (air the network calls a sinus) whose walls a thick bridge of bone
/// joins to the ramus's front, and a last upper molar whose crown and distal side touch the
/// ramus's front at the bite, seated under the bone on the upper jaw.
struct RamusHead {
    static bool inBox(int x, int y, int z, std::array<int, 6> box)
    {
        return x >= box[0] && x < box[1] && y >= box[2] && y < box[3] && z >= box[4] && z < box[5];
    }
    static constexpr std::array<int, 6> body{90, 150, 90, 130, 0, 8};
    static constexpr std::array<int, 6> upperJaw{90, 130, 90, 130, 32, 40};
    static constexpr std::array<int, 6> ramus{140, 150, 100, 130, 0, 38};
    static constexpr std::array<int, 6> loose{60, 70, 60, 70, 25, 35};
    static constexpr std::array<int, 6> skull{152, 170, 100, 130, 30, 40};
    static constexpr std::array<int, 6> contact{150, 152, 115, 116, 34, 35};
    static constexpr std::array<int, 6> onUpperJaw{130, 136, 100, 130, 32, 38};
    static constexpr std::array<int, 6> sinusAir{140, 152, 64, 76, 23, 27};
    static constexpr std::array<int, 6> sinusWalls{136, 156, 60, 80, 20, 30};
    static constexpr std::array<int, 6> bridge{140, 150, 80, 100, 22, 29};
    static constexpr std::array<int, 6> lastMolar{132, 140, 106, 124, 21, 32};

    static double hu(int x, int y, int z)
    {
        if (inBox(x, y, z, sinusAir))
            return -1000.0;
        for (const auto& box : {body, upperJaw, ramus, loose, skull, contact, onUpperJaw, sinusWalls, bridge, lastMolar})
            if (inBox(x, y, z, box))
                return 1200.0;
        return 40.0;
    }

    volume::Volume volume = test::makeHUVolume(256, 256, 40, {0.5, 0.5, 0.5}, hu);
    SegmentationResult result = segmentation();

    static SegmentationResult segmentation()
    {
        SegmentationResult result = test::makeSegmentation(40);
        for (int z = 0; z < 40; ++z)
            for (int y = 90; y < 130; ++y)
                for (int x = 90; x < 150; ++x) {
                    std::uint8_t& label = result.classes[gridIndex(x, y, z)];
                    if (inBox(x, y, z, body))
                        label = 1;
                    else if (inBox(x, y, z, ramus) && z >= 28)
                        label = 2;
                    else if (inBox(x, y, z, upperJaw))
                        label = 2;
                    else if (inBox(x, y, z, lastMolar))
                        label = 17;
                    else if (x >= 100 && x < 120 && y >= 100 && y < 120 && x % 2 == 0 && y % 2 == 0 &&
                             ((z >= 8 && z < 18) || (z >= 22 && z < 32)))
                        label = z < 18 ? 46 : 16;
                }
        for (int z = sinusAir[4]; z < sinusAir[5]; ++z)
            for (int y = sinusAir[2]; y < sinusAir[3]; ++y)
                for (int x = sinusAir[0]; x < sinusAir[1]; ++x)
                    result.classes[gridIndex(x, y, z)] = 5;
        return result;
    }
};

TEST(ExplodeSplitTest, TheLowerJawKeepsItsBoneAboveTheBite)
{
    const quor::test::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    const RamusHead head;
    const auto mask = ToothSegMask::make(head.volume, head.result);
    ::unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(mask);
    const auto side = [&](int x, int y, int z) {
        return mask->labels[static_cast<std::size_t>(x) + 256U * (static_cast<std::size_t>(y) + 256U * static_cast<std::size_t>(z))];
    };
    struct Case {
        const char* what;
        int x, y, z;
        int expected;
    };
    for (const Case& c : {Case{"the body", 110, 110, 4, 1}, Case{"the ramus at the bite", 145, 115, 21, 1},
                          Case{"the ramus's top", 145, 125, 37, 1}, Case{"the ramus's rim", 151, 105, 30, 1},
                          Case{"the upper jaw", 110, 110, 36, 2}, Case{"a loose piece of bone", 65, 65, 30, 2},
                          Case{"the skull behind a thin contact", 160, 115, 35, 2},
                          Case{"bone on the upper jaw", 133, 115, 35, 2}, Case{"soft tissue", 60, 200, 30, 2},
                          Case{"the sinus's outer wall", 146, 61, 25, 2}, Case{"the sinus's floor", 146, 70, 21, 2},
                          Case{"the sinus's wall by the bridge", 146, 78, 25, 2},
                          Case{"the ramus behind the bridge", 145, 105, 25, 1},
                          Case{"the ramus beside the last upper molar", 141, 115, 22, 1},
                          Case{"the ramus behind the molar's root", 142, 112, 30, 1},
                          Case{"the molar's socket above it", 134, 115, 33, 2}})
        EXPECT_EQ(side(c.x, c.y, c.z), c.expected) << c.what;
}

} // namespace
} // namespace quor::anatomy
