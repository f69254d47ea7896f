// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephLandmarkDetector.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <set>

namespace quor::ceph {
namespace {

namespace D = CephLandmarkDetector;
using L = CephLandmark;

/// Metadata of a model with `names` channels, frame side `side`, 0.1 mm per model pixel.
std::map<std::string, std::string> metadata(const std::string& names, std::size_t channels, int side = 8,
                                            const std::string& sizePoints = "")
{
    std::string pairs = "[";
    for (std::size_t i = 0; i < channels; ++i) {
        pairs += i ? ",[" : "[";
        for (std::size_t j = 0; j < channels; ++j)
            pairs += (j ? "," : "") + std::to_string(i == j ? 0 : 10 * (i + j));
        pairs += "]";
    }
    pairs += "]";
    return {{"landmarks", names},
            {"quor", R"({"sella":"S","nasion":"N","a":"A","b":"B","pog":"Pog","me":"Me","bad":"Zz"})"},
            {"frame_size", std::to_string(side)},
            {"frame_mm", "0.1"},
            {"magnification", "1"},
            {"min_pair_mm", "0"},
            {"size_points", sizePoints},
            {"pair_mm", pairs}};
}

/// A network whose heat maps are given per call; it keeps every input it saw.
class ScriptedModel final : public CephPointsModel {
public:
    explicit ScriptedModel(std::vector<std::vector<float>> outputs, std::vector<std::vector<float>>* inputs)
        : m_outputs(std::move(outputs)), m_inputs(inputs)
    {
    }
    std::optional<std::vector<float>> predict(std::span<const float> image, int) override
    {
        m_inputs->emplace_back(image.begin(), image.end());
        if (m_outputs.empty())
            return std::nullopt;
        const std::size_t call = std::min(m_inputs->size() - 1, m_outputs.size() - 1);
        return m_outputs[call];
    }

private:
    std::vector<std::vector<float>> m_outputs;
    std::vector<std::vector<float>>* m_inputs;
};

/// `channels` maps of side `side` at −8 (confidence ≈ 0) with single peaks.
struct Heat {
    int side;
    std::vector<float> values;
    Heat(std::size_t channels, int mapSide) : side(mapSide), values(channels * std::size_t(mapSide * mapSide), -8.0f) {}
    Heat& peak(std::size_t channel, int row, int column, float logit)
    {
        values[channel * std::size_t(side * side) + std::size_t(row * side + column)] = logit;
        return *this;
    }
};

D::ModelLoader loaderOf(std::map<std::string, std::string> meta, std::vector<std::vector<float>> outputs,
                        std::vector<std::vector<float>>* inputs)
{
    return [=]() -> std::expected<D::LoadedModel, D::Failure> {
        return D::LoadedModel{std::make_unique<ScriptedModel>(outputs, inputs), meta};
    };
}

TEST(CephLandmarkDetectorTest, MetadataParsing)
{
    auto meta = metadata("sella,nasion,N`,other,bad", 5, 8, "nasion,missing,sella");
    const auto settings = D::parseModelSettings(meta);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->landmarkCodes,
              (std::vector<std::optional<L>>{L::S, L::N, L::Ns, std::nullopt, std::nullopt}));
    EXPECT_EQ(settings->sizePointIndices, (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(settings->frameSize, 8);
    EXPECT_EQ(settings->pairMM[1][2], 30.0);

    struct Bad {
        const char* key;
        const char* value; // nullptr: the key is removed
    };
    const Bad cases[] = {{"frame_size", "7"},      {"frame_size", "0"},      {"frame_size", "-2"},
                         {"frame_size", "8.0"},    {"frame_mm", "0"},        {"frame_mm", " 0.1"},
                         {"magnification", "-1"},  {"min_pair_mm", "x"},     {"landmarks", ",,"},
                         {"quor", R"({"a":1})"},   {"quor", "[]"},           {"pair_mm", "[[0,1],[1,0]]"},
                         {"pair_mm", "not json"},  {"size_points", nullptr}, {"landmarks", nullptr},
                         // A tampered file: numbers that would drive the resampling beyond any range.
                         {"frame_mm", "inf"},      {"frame_mm", "nan"},      {"frame_mm", "1e-300"},
                         {"frame_mm", "1e300"},    {"magnification", "inf"}, {"magnification", "nan"},
                         {"magnification", "1e-300"}, {"frame_size", "1000000000"}, {"frame_size", "4096"},
                         {"min_pair_mm", "nan"},   {"min_pair_mm", "-inf"},
                         {"pair_mm", "[[0,1,1,1,1],[1,0,1,1,1],[1,1,0,1,1],[1,1,1,0,1],[1,1,1,1e999,0]]"}};
    for (const Bad& bad : cases) {
        auto broken = meta;
        if (bad.value)
            broken[bad.key] = bad.value;
        else
            broken.erase(bad.key);
        EXPECT_EQ(D::parseModelSettings(broken).error(), D::Failure::modelMetadata) << bad.key << " " << (bad.value ? bad.value : "");
    }
}

TEST(CephLandmarkDetectorTest, GreyBytesAndWindow)
{
    const std::vector<std::int32_t> values{-5, 0, 50, 100, 200, 99};
    EXPECT_EQ(D::grayBytes(values, 0, 100), (std::vector<std::uint8_t>{0, 0, 127, 255, 255, 252}));
    EXPECT_EQ(D::grayBytes(std::vector<std::int32_t>{3, 4}, 3, 3), (std::vector<std::uint8_t>{0, 255}));

    std::vector<std::uint8_t> ramp(256);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::uint8_t>(i);
    const auto [low, high] = D::intensityWindow(ramp);
    EXPECT_NEAR(low, 1.275, 1e-9);
    EXPECT_NEAR(high, 253.725, 1e-9);
    EXPECT_EQ(D::intensityWindow(std::vector<std::uint8_t>(10, 7)), (std::pair{7.0, 8.0}));
    EXPECT_EQ(D::intensityWindow({}), (std::pair{0.0, 1.0}));
}

TEST(CephLandmarkDetectorTest, HeatMapPeakRefinement)
{
    // Flat: no refinement at the first maximum.
    const std::vector<float> flat(16, 1.0f);
    EXPECT_EQ(D::decodeHeatMap(flat, 4).point, (Vec2{0.5, 0.5}));
    // Peak in the first column, right neighbour lower: dx = −0.5.
    std::vector<float> edge(16, -4.0f);
    edge[4] = 3.0f;
    edge[5] = 1.0f;
    const D::Peak peak = D::decodeHeatMap(edge, 4);
    EXPECT_DOUBLE_EQ(peak.point.x, 2.0 * (0 - 0.5 + 0.5) - 0.5);
    EXPECT_DOUBLE_EQ(peak.point.y, 2.0 * (1 + 0.5) - 0.5);
    EXPECT_FLOAT_EQ(peak.confidence, static_cast<float>(1.0 / (1.0 + std::exp(-3.0))));
    // A symmetric neighbourhood stays on the cell; a lopsided one leans towards the higher side.
    std::vector<float> inner(16, -4.0f);
    inner[5] = 3.0f;
    inner[6] = 2.0f;
    inner[4] = 0.0f;
    const double lean = D::decodeHeatMap(inner, 4).point.x - (2.0 * 1.5 - 0.5);
    EXPECT_GT(lean, 0.0);
    EXPECT_LT(lean, 1.0);
}

TEST(CephLandmarkDetectorTest, DetectsOnAKnownScale)
{
    // 8 × 8 picture of 0.1 mm pixels into an 8-pixel frame of 0.1 mm: scale 1, no offset.
    std::vector<std::uint8_t> gray(64);
    for (std::size_t i = 0; i < gray.size(); ++i)
        gray[i] = static_cast<std::uint8_t>(i * 4);
    std::vector<std::vector<float>> inputs;
    Heat heat(3, 4);
    heat.peak(0, 1, 2, 5.0f).peak(1, 3, 3, -0.5f).peak(2, 0, 0, 6.0f);
    const auto result =
        D::detect(gray, 8, 8, 0.1, loaderOf(metadata("sella,nasion,other", 3), {heat.values}, &inputs));
    ASSERT_TRUE(result);
    ASSERT_EQ(inputs.size(), 1u);
    // The tensor is the windowed picture itself: its darkest pixel −1, its brightest 1.
    EXPECT_EQ(inputs[0].front(), -1.0f);
    EXPECT_EQ(inputs[0].back(), 1.0f);
    // Channel 0: cell (1, 2) → model pixel (4.5, 2.5) → normalized (5 / 8, 3 / 8).
    EXPECT_EQ(result->points, (std::map<L, Vec2>{{L::S, {0.625, 0.375}}}));
    EXPECT_GT(result->confidence.at(L::S), 0.99f);

    // Too small, or the wrong byte count: nothing, and the model is never asked.
    int loads = 0;
    const D::ModelLoader counting = [&]() -> std::expected<D::LoadedModel, D::Failure> {
        ++loads;
        return std::unexpected(D::Failure::modelMissing);
    };
    EXPECT_TRUE(D::detect(std::vector<std::uint8_t>(8), 1, 8, 0.1, counting)->points.empty());
    EXPECT_TRUE(D::detect(std::vector<std::uint8_t>(63), 8, 8, 0.1, counting)->points.empty());
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(D::detect(gray, 8, 8, 0.1, counting).error(), D::Failure::modelMissing);

    // An output of the wrong size is a prediction failure.
    const auto wrong = D::detect(gray, 8, 8, 0.1, loaderOf(metadata("sella,nasion", 2), {heat.values}, &inputs));
    EXPECT_EQ(wrong.error(), D::Failure::prediction);
}

TEST(CephLandmarkDetectorTest, TrustOfTheMetadataDecidesWhatIsPlaced)
{
    // Three channels, all confident: sella 0.99, nasion 0.82, A 0.62.
    std::vector<std::uint8_t> gray(64, 0);
    gray[63] = 255;
    Heat heat(3, 4);
    heat.peak(0, 1, 1, 5.0f).peak(1, 2, 2, 1.5f).peak(2, 1, 2, 0.5f);
    struct Case {
        const char* name;
        std::map<std::string, std::string> trust;
        std::set<L> withScale;    // placed with a pixel size
        std::set<L> withoutScale; // placed without one
    };
    const Case cases[] = {
        {"no trust keys: everything of 0.5 or more", {}, {L::S, L::N, L::A}, {L::S, L::N, L::A}},
        {"a least confidence per channel",
         {{"min_confidence", R"({"nasion":0.9,"a":0.6,"unknown":0.99})"}},
         {L::S, L::A},
         {L::S, L::N, L::A}},
        {"points left to the user",
         {{"user_points", "sella,unknown"}, {"user_points_unscaled", "sella,nasion,a"}},
         {L::N, L::A},
         {}},
        {"a picture without a pixel size has its own least confidence",
         {{"min_confidence_unscaled", R"({"sella":1.0})"}},
         {L::S, L::N, L::A},
         {L::N, L::A}},
    };
    for (const Case& c : cases) {
        auto meta = metadata("sella,nasion,a", 3);
        meta.insert(c.trust.begin(), c.trust.end());
        std::vector<std::vector<float>> inputs;
        const auto scaled = D::detect(gray, 8, 8, 0.1, loaderOf(meta, {heat.values}, &inputs));
        // Without a pixel size the whole picture is fitted; no size points, so no second pass.
        const auto unscaled = D::detect(gray, 8, 8, std::nullopt, loaderOf(meta, {heat.values}, &inputs));
        ASSERT_TRUE(scaled && unscaled) << c.name;
        std::set<L> a, b;
        for (const auto& [landmark, point] : scaled->points)
            a.insert(landmark);
        for (const auto& [landmark, point] : unscaled->points)
            b.insert(landmark);
        EXPECT_EQ(a, c.withScale) << c.name;
        EXPECT_EQ(b, c.withoutScale) << c.name;
    }

    // A trust value of the wrong form is a damaged model, not a silent "place everything".
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"min_confidence", "[0.9]"},
             {"min_confidence", R"({"sella":"high"})"},
             {"min_confidence", R"({"sella":0.3})"},
             {"min_confidence_unscaled", R"({"sella":1.5})"},
             {"min_confidence", "not json"}}) {
        auto meta = metadata("sella,nasion,a", 3);
        meta[key] = value;
        EXPECT_EQ(D::parseModelSettings(meta).error(), D::Failure::modelMetadata) << key << " " << value;
    }
}

TEST(CephLandmarkDetectorTest, APointThatMovesOnTheMirroredPictureIsLeft)
{
    // 8 × 8 picture of 0.1 mm pixels, scale 1: a frame pixel is 0.1 mm. Sella's peak at cell
    // (1, 2), model pixel x 4.5, comes back at cell (1, 1) of the mirrored frame: x 7 − 2.5,
    // the same place. Nasion's peak at cell (2, 2) comes back at cell (2, 2) of the mirrored
    // frame, x 2.5: 2 model pixels, 0.2 mm, from its find on the picture.
    std::vector<std::uint8_t> gray(64);
    for (std::size_t i = 0; i < gray.size(); ++i)
        gray[i] = static_cast<std::uint8_t>(i * 4);
    Heat picture(3, 4), mirror(3, 4);
    picture.peak(0, 1, 2, 5.0f).peak(1, 2, 2, 5.0f);
    mirror.peak(0, 1, 1, 5.0f).peak(1, 2, 2, 5.0f);
    struct Case {
        const char* name;
        std::map<std::string, std::string> trust;
        std::size_t runs;
        std::set<L> placed;
    };
    const Case cases[] = {
        {"no limit: no mirrored run", {}, 1, {L::S, L::N}},
        {"limits of the picture's kind", {{"max_spread_mm", R"({"sella":0.05,"nasion":0.1})"}}, 2, {L::S}},
        {"a limit it keeps", {{"max_spread_mm", R"({"nasion":0.25})"}}, 2, {L::S, L::N}},
        {"limits only for pictures without a pixel size", {{"max_spread_mm_unscaled", R"({"nasion":0})"}}, 1,
         {L::S, L::N}},
    };
    for (const Case& c : cases) {
        auto meta = metadata("sella,nasion,a", 3);
        meta.insert(c.trust.begin(), c.trust.end());
        std::vector<std::vector<float>> inputs;
        const auto result = D::detect(gray, 8, 8, 0.1, loaderOf(meta, {picture.values, mirror.values}, &inputs));
        ASSERT_TRUE(result) << c.name;
        ASSERT_EQ(inputs.size(), c.runs) << c.name;
        std::set<L> got;
        for (const auto& [landmark, point] : result->points)
            got.insert(landmark);
        EXPECT_EQ(got, c.placed) << c.name;
        EXPECT_EQ(result->points.at(L::S).x, 0.625) << c.name; // the picture's own find
        if (c.runs == 1) {
            EXPECT_TRUE(result->spreadMM.empty()) << c.name;
            continue;
        }
        for (int v = 0; v < 8; ++v) // the second run saw the frame mirrored left to right
            for (int u = 0; u < 8; ++u)
                EXPECT_EQ(inputs[1][std::size_t(v * 8 + u)], inputs[0][std::size_t(v * 8 + 7 - u)]) << c.name;
        EXPECT_NEAR(result->spreadMM.at(L::S), 0.0, 1e-9) << c.name;
        if (got.contains(L::N)) {
            EXPECT_NEAR(result->spreadMM.at(L::N), 0.2, 1e-9) << c.name;
        }
    }

    // Without a pixel size the mirrored run takes the picture's own limits. It comes after
    // the first pass and the three closer looks (no size points: no second pass).
    auto meta = metadata("sella,nasion,a", 3);
    meta["max_spread_mm_unscaled"] = R"({"nasion":0.1})";
    std::vector<std::vector<float>> inputs;
    const auto unscaled = D::detect(gray, 8, 8, std::nullopt, loaderOf(meta, {picture.values, mirror.values}, &inputs));
    ASSERT_TRUE(unscaled);
    EXPECT_EQ(inputs.size(), 5u);
    EXPECT_FALSE(unscaled->points.contains(L::N));

    for (const char* value : {"[1]", R"({"sella":-1})", R"({"sella":"far"})", R"({"sella":1e9})"}) {
        auto bad = metadata("sella,nasion,a", 3);
        bad["max_spread_mm"] = value;
        EXPECT_EQ(D::parseModelSettings(bad).error(), D::Failure::modelMetadata) << value;
    }
}

TEST(CephLandmarkDetectorTest, ATamperedModelIsRefusedBeforeItRuns)
{
    const std::vector<std::uint8_t> gray(64, 100);
    const std::pair<const char*, const char*> tampered[] = {
        {"frame_size", "1000000000"}, {"frame_mm", "inf"}, {"magnification", "inf"}, {"frame_mm", "1e-300"}};
    for (const auto& [key, value] : tampered) {
        auto meta = metadata("sella", 1);
        meta[key] = value;
        std::vector<std::vector<float>> inputs;
        // Without and with a pixel size: the second pass and the scaled first pass.
        for (const std::optional<double> size : {std::optional<double>(), std::optional<double>(0.1)}) {
            const auto result = D::detect(gray, 8, 8, size, loaderOf(meta, {Heat(1, 4).values}, &inputs));
            ASSERT_FALSE(result) << key << " " << value;
            EXPECT_EQ(result.error(), D::Failure::modelMetadata) << key << " " << value;
        }
        EXPECT_TRUE(inputs.empty()) << key << " " << value;
    }
}

TEST(CephLandmarkDetectorTest, HalvedPictureFeedsTheFrame)
{
    // 16 × 16 into an 8-pixel frame: scale 0.5, one halving, and every model pixel
    // lands on the centre of one 2 × 2 block, whose rounded mean it takes.
    std::vector<std::uint8_t> gray(256);
    for (std::size_t i = 0; i < gray.size(); ++i)
        gray[i] = static_cast<std::uint8_t>((i * 37 + i / 16 * 11) % 251);
    std::vector<std::vector<float>> inputs;
    ASSERT_TRUE(D::detect(gray, 16, 16, 1.0, loaderOf(metadata("sella", 1), {Heat(1, 4).values}, &inputs)));
    ASSERT_EQ(inputs.size(), 1u);
    const auto [low, high] = D::intensityWindow(gray);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            const auto at = [&](int x, int y) { return unsigned{gray[static_cast<std::size_t>(y * 16 + x)]}; };
            const unsigned mean =
                (at(2 * u, 2 * v) + at(2 * u + 1, 2 * v) + at(2 * u, 2 * v + 1) + at(2 * u + 1, 2 * v + 1) + 2) / 4;
            const double t = (mean - low) / (high - low);
            const float expected = t < 0 ? -1.0f : static_cast<float>(std::min(t, 1.0) * 2 - 1);
            EXPECT_FLOAT_EQ(inputs[0][static_cast<std::size_t>(v * 8 + u)], expected) << u << "," << v;
        }
}

TEST(CephLandmarkDetectorTest, SecondPassNeedsTenReferenceDistances)
{
    const std::vector<std::uint8_t> gray(32 * 32, 128);
    const std::string names = "sella,nasion,a,b,pog,me";
    // Five confident size points give ten pairs; the 0.45 one helps the scale but is not returned.
    // A 16-pixel frame: the 32 × 32 picture covers 0.78 of it, model cells 1...6.
    Heat first(6, 8);
    first.peak(0, 1, 1, 3.0f).peak(1, 1, 5, 3.0f).peak(2, 3, 3, 3.0f).peak(3, 5, 1, 3.0f).peak(4, 5, 5, -0.2f);
    first.peak(5, 6, 6, 3.0f);
    Heat second(6, 8);
    second.peak(0, 4, 4, 4.0f).peak(4, 4, 5, -0.2f);
    // The three closer looks after the first pass find no size points either.
    std::vector<std::vector<float>> inputs;
    const auto result =
        D::detect(gray, 32, 32, std::nullopt,
                  loaderOf(metadata(names, 6, 16, "sella,nasion,a,b,pog,me"), {first.values, second.values}, &inputs));
    ASSERT_TRUE(result);
    EXPECT_EQ(inputs.size(), 5u);
    EXPECT_EQ(result->points.size(), 1u); // the second pass's result replaces the first
    EXPECT_TRUE(result->points.contains(L::S));

    // Four confident size points: six pairs, the first pass stands.
    inputs.clear();
    const auto single =
        D::detect(gray, 32, 32, std::nullopt,
                  loaderOf(metadata(names, 6, 16, "sella,nasion,a,b"), {first.values, second.values}, &inputs));
    ASSERT_TRUE(single);
    EXPECT_EQ(inputs.size(), 4u);
    EXPECT_EQ(single->points.size(), 5u);
    EXPECT_FALSE(single->points.contains(L::Pog));
}

/// Model pixel of heat-map cell (row, column): 2 × column + 0.5 across.
Vec2 cellPixel(int row, int column)
{
    return {2.0 * column + 0.5, 2.0 * row + 0.5};
}

TEST(CephLandmarkDetectorTest, AFilmIsShownFacingLeftAndCheckedTheOtherWay)
{
    // A 32 × 32 picture brightening to the right, a 16-pixel frame. The first pass finds
    // sella on one side and nasion, A, B and Pog on the other: the face looks that way.
    // Every later pass shows the face to the left (the frame mirrored when it looks
    // right), and the check runs the other way. Me is found at model pixel x 10.5 by the
    // last pass and by the check, each read back through its own mirroring: it agrees
    // with itself within 0.001 mm only if both are.
    std::vector<std::uint8_t> gray(32 * 32);
    for (std::size_t i = 0; i < gray.size(); ++i)
        gray[i] = static_cast<std::uint8_t>(i % 32 * 8);
    struct Case {
        const char* name;
        bool facesRight;
    };
    for (const Case c : {Case{"faces right", true}, Case{"faces left", false}}) {
        const int back = c.facesRight ? 1 : 6, front = 7 - back;
        Heat first(6, 8), blank(6, 8), last(6, 8), check(6, 8);
        first.peak(0, 3, back, 3.0f).peak(1, 1, front, 3.0f).peak(2, 3, front, 3.0f);
        first.peak(3, 5, front, 3.0f).peak(4, 6, front, 3.0f);
        last.peak(5, 4, c.facesRight ? 2 : 5, 3.0f);
        check.peak(5, 4, c.facesRight ? 5 : 2, 3.0f);
        auto meta = metadata("sella,nasion,a,b,pog,me", 6, 16, "sella,nasion,a,b,pog");
        meta["max_spread_mm_unscaled"] = R"({"me":0.001})";
        std::vector<std::vector<float>> inputs;
        const auto result =
            D::detect(gray, 32, 32, std::nullopt,
                      loaderOf(meta, {first.values, blank.values, blank.values, blank.values, last.values, check.values},
                               &inputs));
        ASSERT_TRUE(result) << c.name;
        // First pass, three closer looks, the pass at the scale read, the check.
        ASSERT_EQ(inputs.size(), 6u) << c.name;
        const auto brighterToTheLeft = [&](std::size_t run) {
            const auto& frame = inputs[run];
            return frame[8 * 16 + 4] > frame[8 * 16 + 11];
        };
        EXPECT_FALSE(brighterToTheLeft(0)) << c.name; // the first pass sees the picture as it is
        for (std::size_t run = 1; run <= 4; ++run)
            EXPECT_EQ(brighterToTheLeft(run), c.facesRight) << c.name << " run " << run;
        EXPECT_EQ(brighterToTheLeft(5), !c.facesRight) << c.name;
        ASSERT_EQ(result->points.size(), 1u) << c.name;
        ASSERT_TRUE(result->points.contains(L::Me)) << c.name;
        EXPECT_NEAR(result->spreadMM.at(L::Me), 0.0, 1e-9) << c.name;
    }
}

TEST(CephLandmarkDetectorTest, AFilmIsReadAtTheScaleItsSizePointsAgreeOn)
{
    // Five size points facing left; the reference distances are those of their cells ×
    // 1.25, so a pass that finds them there reads a scale of 1.25 × its own and agrees
    // with itself exactly. A pass that finds them elsewhere reads another scale and
    // disagrees with itself. The scale of the pass after them is read from the one that
    // agrees, be it the first pass over the whole picture or a closer look (1.3 × it).
    const std::vector<std::uint8_t> gray(32 * 32, 128);
    const std::array<std::pair<int, int>, 5> shape{{{2, 6}, {1, 1}, {3, 2}, {5, 2}, {6, 1}}};
    const std::array<std::pair<int, int>, 5> elsewhere{{{2, 6}, {1, 1}, {5, 3}, {3, 1}, {6, 4}}};
    constexpr double kReference = 1.25;
    auto meta = metadata("sella,nasion,a,b,pog,me", 6, 16, "sella,nasion,a,b,pog");
    const auto reference = [&](std::size_t i, std::size_t j) {
        if (i >= shape.size() || j >= shape.size())
            return 40.0; // Me is no size point
        const Vec2 a = cellPixel(shape[i].first, shape[i].second), b = cellPixel(shape[j].first, shape[j].second);
        return (a - b).length() * 0.1 * kReference;
    };
    nlohmann::json pairs = nlohmann::json::array();
    for (std::size_t i = 0; i < 6; ++i) {
        auto& row = pairs.emplace_back(nlohmann::json::array());
        for (std::size_t j = 0; j < 6; ++j)
            row.push_back(reference(i, j));
    }
    meta["pair_mm"] = pairs.dump();
    const auto heatOf = [](const std::array<std::pair<int, int>, 5>& cells) {
        Heat heat(6, 8);
        for (std::size_t k = 0; k < cells.size(); ++k)
            heat.peak(k, cells[k].first, cells[k].second, 3.0f);
        return heat.values;
    };
    Heat blank(6, 8), last(6, 8);
    last.peak(5, 4, 4, 3.0f); // model pixel (8.5, 8.5)
    const double firstScale = 0.78 * 16 / 32;
    struct Case {
        const char* name;
        std::vector<float> first, closer;
        double readFrom;
    };
    const Case cases[] = {
        {"a closer look agrees", heatOf(elsewhere), heatOf(shape), firstScale * 1.3},
        {"the first pass agrees", heatOf(shape), heatOf(elsewhere), firstScale},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<float>> inputs;
        const auto result = D::detect(
            gray, 32, 32, std::nullopt,
            loaderOf(meta, {c.first, blank.values, c.closer, blank.values, last.values, blank.values}, &inputs));
        ASSERT_TRUE(result) << c.name;
        ASSERT_EQ(inputs.size(), 5u) << c.name; // no spread limit: no check
        // The size points span the same cells, centred on the picture's middle (15.5) in
        // either pass; the last pass is centred there, one model pixel from Me.
        const double scale = kReference * c.readFrom;
        ASSERT_TRUE(result->points.contains(L::Me)) << c.name;
        const Vec2 me = result->points.at(L::Me);
        EXPECT_NEAR(me.x * 32 - 0.5, 15.5 + 1.0 / scale, 1e-6) << c.name;
        EXPECT_NEAR(me.y * 32 - 0.5, 15.5 + 1.0 / scale, 1e-6) << c.name;
    }
}

TEST(CephLandmarkDetectorTest, MergeKeepsWhatTheUserMoved)
{
    const CephPoints points{{L::S, {0.1, 0.1}}, {L::N, {0.5, 0.5}}};
    const CephPoints proposals{{L::S, {0.1, 0.1}}, {L::N, {0.4, 0.4}}};
    const CephPoints detected{{L::S, {0.2, 0.2}}, {L::N, {0.6, 0.6}}, {L::A, {0.7, 0.7}}, {L::Go, {0.3, 0.9}}};
    const auto merged = mergeCephAIProposals(points, proposals, detected, {L::Go});
    EXPECT_EQ(merged.placed, (std::vector<L>{L::S, L::A}));
    EXPECT_EQ(merged.points.at(L::S), (Vec2{0.2, 0.2}));
    EXPECT_EQ(merged.points.at(L::N), (Vec2{0.5, 0.5})); // moved by the user
    EXPECT_EQ(merged.proposals.at(L::N), (Vec2{0.6, 0.6}));
    EXPECT_FALSE(merged.points.contains(L::Go));
    EXPECT_FALSE(merged.proposals.contains(L::Go));

    EXPECT_TRUE(cephPointUnchanged(L::S, points, proposals));
    EXPECT_FALSE(cephPointUnchanged(L::N, points, proposals));
    EXPECT_FALSE(cephPointUnchanged(L::A, points, proposals));
    EXPECT_FALSE(cephAIUntouchedNote({}));
    EXPECT_EQ(cephAIUntouchedNote({"Pog'", "N'"}),
              "Точки поставил AI, их положение после автоматической расстановки не изменялось: Pog', N'. Сверьте со "
              "снимком.");
}

} // namespace
} // namespace quor::ceph
