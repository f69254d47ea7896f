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
#include <optional>
#include <set>
#include <sstream>
#include <string>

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

/// One head of the committed held-out sample (resources/models/eval_seg.py --sample):
/// a small coarse field of one jaw, cut at the bite, or of both jaws.
struct SampleHead {
    std::string field; // "upper", "lower" or "both"
    volume::Volume volume;
    std::vector<std::uint8_t> toothCells; // 1 a tooth's cell, 2 an implant's, x fastest
    struct Tooth {
        int fdi = 0;
        std::array<float, 3> centre{};
        std::string what; // "crowded", "displaced", "behind_gap" or empty
    };
    std::vector<Tooth> teeth;
};

std::vector<std::uint8_t> readGz(const std::string& path, std::size_t bytes)
{
    std::vector<std::uint8_t> data(bytes);
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return {};
    const int read = gzread(file, data.data(), static_cast<unsigned>(bytes));
    gzclose(file);
    return read == static_cast<int>(bytes) ? data : std::vector<std::uint8_t>{};
}

std::optional<SampleHead> loadSampleHead(int seed)
{
    const std::string stem = std::string(QUOR_TEST_DATA_DIR) + "/anatomy/heldout-sample/" + std::to_string(seed);
    std::ifstream list(stem + ".txt");
    SampleHead head;
    int cols = 0, rows = 0, slices = 0;
    double voxel = 0.0;
    if (!(list >> cols >> rows >> slices >> voxel >> head.field))
        return std::nullopt;
    std::string line;
    std::getline(list, line);
    while (std::getline(list, line)) {
        std::istringstream words(line);
        SampleHead::Tooth tooth;
        if (words >> tooth.fdi >> tooth.centre[0] >> tooth.centre[1] >> tooth.centre[2]) {
            words >> tooth.what;
            head.teeth.push_back(tooth);
        }
    }
    const std::size_t count =
        static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) * static_cast<std::size_t>(slices);
    const std::vector<std::uint8_t> hu = readGz(stem + ".i16.gz", count * sizeof(std::int16_t));
    head.toothCells = readGz(stem + ".teeth.gz", count);
    if (hu.empty() || head.toothCells.empty())
        return std::nullopt;
    head.volume = test::makeHUVolume(cols, rows, slices, {voxel, voxel, voxel}, [&](int x, int y, int z) {
        const std::size_t index = static_cast<std::size_t>(x + cols * (y + rows * z));
        std::int16_t value = 0;
        std::memcpy(&value, hu.data() + 2 * index, sizeof value);
        return static_cast<double>(value);
    });
    return head;
}

/// Whether a tooth or implant cell of the head lies within 3 mm of `centre`.
bool nearAToothCell(const SampleHead& head, const std::array<float, 3>& centre)
{
    const volume::Volume& v = head.volume;
    const double step = v.voxelSpacing.x;
    const int reach = static_cast<int>(std::ceil(3.0 / step));
    const std::array<int, 3> at{static_cast<int>(centre[0] / step), static_cast<int>(centre[1] / step),
                                static_cast<int>(centre[2] / step)};
    for (int dz = -reach; dz <= reach; ++dz)
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const int x = at[0] + dx, y = at[1] + dy, z = at[2] + dz;
                if (x < 0 || y < 0 || z < 0 || x >= v.cols || y >= v.rows || z >= v.slices ||
                    (dx * dx + dy * dy + dz * dz) * step * step > 9.0)
                    continue;
                if (head.toothCells[static_cast<std::size_t>(x + v.cols * (y + v.rows * z))] != 0)
                    return true;
            }
    return false;
}

struct SampleFigures {
    int teeth = 0, found = 0, exact = 0, jawSwaps = 0, sideSwaps = 0;
    int farLabels = 0, absentJawNumbers = 0, numbersNoToothHas = 0;
    int crowdedExact = 0, displacedExact = 0, behindGapExact = 0;
    std::string wrong;
};

SampleFigures measureSampleHead(const SampleHead& head)
{
    SampleFigures figures;
    const auto result = segmentAnatomy(head.volume, std::filesystem::path(QUOR_SOURCE_MODEL_DIR) / "quorSeg.onnx");
    if (!result)
        return figures;
    const auto map = AnatomyTeethMap::build(*result, head.volume);
    if (!map)
        return figures;
    const auto left = [](int n) { return n / 10 == 2 || n / 10 == 3; };
    for (const SampleHead::Tooth& tooth : head.teeth) {
        ++figures.teeth;
        const int number = numberNear(*map, tooth.centre);
        if (number == 0) {
            figures.wrong += " " + std::to_string(tooth.fdi) + ">none";
            continue;
        }
        ++figures.found;
        const bool exact = number == tooth.fdi;
        figures.exact += exact ? 1 : 0;
        figures.crowdedExact += exact && tooth.what == "crowded" ? 1 : 0;
        figures.displacedExact += exact && tooth.what == "displaced" ? 1 : 0;
        figures.behindGapExact += exact && tooth.what == "behind_gap" ? 1 : 0;
        figures.jawSwaps += (tooth.fdi < 30) != (number < 30) ? 1 : 0;
        figures.sideSwaps += left(tooth.fdi) != left(number) ? 1 : 0;
        if (!exact)
            figures.wrong += " " + std::to_string(tooth.fdi) + ">" + std::to_string(number);
    }
    // A number of a sample tooth that no sample tooth received, lying near a tooth: a second
    // piece of some tooth numbered apart, which the tooth list shows as a tooth of its own.
    std::set<int> received, sampleNumbers;
    for (const SampleHead::Tooth& tooth : head.teeth) {
        sampleNumbers.insert(tooth.fdi);
        const int number = numberNear(*map, tooth.centre);
        received.insert(number != 0 ? number : tooth.fdi);
    }
    for (const AnatomyTooth& tooth : map->teeth) {
        const bool absent = (head.field == "upper" && tooth.fdi > 30) || (head.field == "lower" && tooth.fdi < 30);
        figures.absentJawNumbers += absent ? 1 : 0;
        const bool far = !nearAToothCell(head, tooth.centerMM);
        figures.farLabels += far ? 1 : 0;
        const bool noTooth = !far && sampleNumbers.contains(tooth.fdi) && !received.contains(tooth.fdi);
        figures.numbersNoToothHas += noTooth ? 1 : 0;
        if (absent || far || noTooth)
            figures.wrong += " map " + std::to_string(tooth.fdi) +
                             (far ? " far" : absent ? " of the absent jaw" : " on no tooth of its own");
    }
    return figures;
}

TEST(TrainedModelTest, NumbersTheHeldOutSample)
{
    // Per head what the committed network and numbering reach: teeth found and exact,
    // of those exact the crowded, displaced and behind a healed gap, and at most how
    // many jaw or side swaps, numbers of the jaw a one-jaw field does not hold, and
    // map teeth farther than 3 mm from every tooth, and numbers of sample teeth that no
    // sample tooth received.
    struct Expected {
        int seed;
        const char* field;
        int teeth, found, exact, crowdedExact, displacedExact, behindGapExact;
        int swaps, absentJawNumbers, farLabels, numbersNoToothHas;
    };
    const Expected heads[] = {
        {900, "both", 29, 29, 29, 5, 1, 0, 0, 0, 0, 0},  // crowded upper front, 22 displaced
        {902, "both", 24, 24, 23, 0, 0, 0, 0, 0, 0, 1},  // healed 46 gap
        {903, "upper", 11, 11, 11, 0, 0, 2, 0, 0, 0, 0}, // upper jaw cut at the bite, healed 15 and 26 gaps
        {957, "lower", 12, 12, 11, 4, 1, 0, 0, 0, 0, 1}, // lower jaw cut at the bite, crowded, 42 displaced
    };
    const quor::test::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    for (const Expected& expected : heads) {
        SCOPED_TRACE(expected.seed);
        const auto head = loadSampleHead(expected.seed);
        ASSERT_TRUE(head) << "held-out sample missing or short";
        ASSERT_EQ(head->field, expected.field);
        ASSERT_EQ(static_cast<int>(head->teeth.size()), expected.teeth);
        const SampleFigures got = measureSampleHead(*head);
        EXPECT_GE(got.found, expected.found) << got.wrong;
        EXPECT_GE(got.exact, expected.exact) << got.wrong;
        EXPECT_GE(got.crowdedExact, expected.crowdedExact) << got.wrong;
        EXPECT_GE(got.displacedExact, expected.displacedExact) << got.wrong;
        EXPECT_GE(got.behindGapExact, expected.behindGapExact) << got.wrong;
        EXPECT_LE(got.jawSwaps + got.sideSwaps, expected.swaps) << got.wrong;
        EXPECT_LE(got.absentJawNumbers, expected.absentJawNumbers) << got.wrong;
        EXPECT_LE(got.farLabels, expected.farLabels) << got.wrong;
        EXPECT_LE(got.numbersNoToothHas, expected.numbersNoToothHas) << got.wrong;
    }
    ::unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace quor::anatomy
