// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorBandReadout.h"
#include "sensor/PexamorFrameProcessing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace quor::sensor {
namespace {

namespace FP = PexamorFrameProcessing;

constexpr int kBandFirst = 204;
constexpr int kBandLast = 210;
constexpr float kNetworkLevel = 2'000.0f;

/// Detail the network cannot know: a ripple across the columns drifting from row to
/// row, with a little noise, around the level the network gives the band.
std::vector<float> texturedFrame()
{
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> frame(kFrameSamples);
    for (int r = 0; r < kFrameRows; ++r)
        for (int c = 0; c < kFrameColumns; ++c)
            frame[static_cast<std::size_t>(r * kFrameColumns + c)] =
                kNetworkLevel * (1.0f + 0.25f * std::sin(static_cast<float>(c) / 5.0f + static_cast<float>(r) / 9.0f) + noise(random));
    return frame;
}

std::size_t at(int r, int c) { return static_cast<std::size_t>(r * kFrameColumns + c); }

/// Gains that differ from each row to the next by 13 %, so a read-out put back one row
/// without its own row's gains shows.
float checkerGain(int r, int c) { return (r + c) % 2 == 0 ? 1.06f : 0.94f; }

TEST(PexamorBandReadout, KeepsABandThatReadsOutLikeItsNeighbours)
{
    const std::vector<float> truth = texturedFrame();
    std::vector<float> gains(kFrameSamples);
    for (int r = 0; r < kFrameRows; ++r)
        for (int c = 0; c < kFrameColumns; ++c)
            gains[at(r, c)] = checkerGain(r, c);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(0.5f, 1.5f);
    struct Case {
        const char* name;
        float scale;       ///< the band's read-out relative to the truth
        float dark;        ///< counts added to the read-out
        bool noisy;        ///< each sample then times 0.5…1.5
        int shift;         ///< band row r holds the charge of row r + shift
        float tolerance;
        bool kept;
        float largestError; ///< relative, over the band, when kept
    };
    const Case cases[] = {
        {"intact", 1.0f, 0.0f, false, 0, PexamorBandReadout::kStepTolerance, true, 1e-6f},
        {"read at 70 %", 0.7f, 0.0f, false, 0, PexamorBandReadout::kStepTolerance, true, 0.03f},
        {"read at 130 %", 1.3f, 0.0f, false, 0, PexamorBandReadout::kStepTolerance, true, 0.03f},
        {"read one row late", 1.0f, 0.0f, false, -1, PexamorBandReadout::kStepTolerance, true, 1e-5f},
        {"read one row early", 1.0f, 0.0f, false, 1, PexamorBandReadout::kStepTolerance, true, 1e-5f},
        {"noisy", 1.0f, 0.0f, true, 0, PexamorBandReadout::kStepTolerance, false, 0.0f},
        {"dark: a few counts of noise", 0.0f, 4.0f, true, 0, PexamorBandReadout::kStepTolerance, false, 0.0f},
        {"check switched off", 1.0f, 0.0f, false, -1, -1.0f, false, 0.0f},
    };
    for (const Case& test : cases) {
        std::vector<float> merged = truth;
        std::vector<float> readOut;
        for (int r = kBandFirst; r <= kBandLast; ++r)
            for (int c = 0; c < kFrameColumns; ++c) {
                merged[at(r, c)] = kNetworkLevel;
                // The raw count of the row read, calibrated with the gain of the row it landed in.
                const int source = r + test.shift;
                const float raw = truth[at(source, c)] / gains[at(source, c)];
                readOut.push_back((raw * gains[at(r, c)] * test.scale + test.dark) * (test.noisy ? spread(random) : 1.0f));
            }
        std::vector<std::uint8_t> mask(kFrameSamples, 0);
        mask[at(206, 100)] = 1; // a repaired sample keeps the network's value in any case
        EXPECT_EQ(PexamorBandReadout::keep(merged, readOut, mask, gains, {}, test.tolerance), test.kept) << test.name;
        // So does the sample whose charge was read into the repaired one's place.
        const int readIntoRepaired = test.kept ? 206 + test.shift : 206;
        EXPECT_EQ(merged[at(206, 100)], kNetworkLevel) << test.name;
        EXPECT_EQ(merged[at(readIntoRepaired, 100)], kNetworkLevel) << test.name;
        // The row whose charge the band lost to the shift is the mean of the rows beside it.
        const int unread = test.shift < 0 ? kBandLast : test.shift > 0 ? kBandFirst : -1;
        for (int r = kBandFirst; r <= kBandLast; ++r)
            for (int c = 0; c < kFrameColumns; ++c) {
                if (c == 100 && (r == 206 || r == readIntoRepaired))
                    continue;
                const float value = merged[at(r, c)];
                const float expected = r == unread ? 0.5f * (truth[at(r - 1, c)] + truth[at(r + 1, c)]) : truth[at(r, c)];
                if (test.kept)
                    ASSERT_NEAR(value / expected, 1.0f, test.largestError) << test.name << " " << r << " " << c;
                else
                    ASSERT_EQ(value, kNetworkLevel) << test.name << " " << r << " " << c;
            }
        EXPECT_EQ(merged[at(203, 7)], truth[at(203, 7)]) << test.name; // outside the band nothing changes
    }
}

TEST(PexamorBandReadout, RegainsABandBesideDefectiveRowsOrReadAtItsColumnsOwnGains)
{
    const std::vector<float> truth = texturedFrame();
    const std::vector<float> gains(kFrameSamples, 1.0f);
    // A ripple of 80 columns a period along the row.
    const auto ripple = [](int c) { return 1.0f + 0.15f * std::sin(static_cast<float>(c) * 0.0785f); };
    struct Case {
        const char* name;
        float scale;                 ///< the band's read-out relative to the truth
        bool rippled;                ///< each column's read-out also times `ripple`
        float offset;                ///< counts added to the read-out
        std::vector<int> weakRows;   ///< rows beside the band read at 60 %
        std::vector<int> listedRows; ///< the calibration's defective rows
    };
    const Case cases[] = {
        {"read at 80 % below a weak listed row", 0.8f, false, 0.0f, {203}, {203}},
        {"read at 80 % between weak rows the calibration misses", 0.8f, false, 0.0f, {203, 211}, {}},
        {"rippled along the row", 1.0f, true, 0.0f, {}, {}},
        {"rippled beside a weak listed row", 1.1f, true, 0.0f, {211}, {211}},
        {"offset by 400 counts", 1.0f, false, 400.0f, {}, {}},
    };
    for (const Case& test : cases) {
        std::vector<float> merged = truth;
        for (const int r : test.weakRows)
            for (int c = 0; c < kFrameColumns; ++c)
                merged[at(r, c)] *= 0.6f;
        std::vector<float> readOut;
        for (int r = kBandFirst; r <= kBandLast; ++r)
            for (int c = 0; c < kFrameColumns; ++c) {
                merged[at(r, c)] = kNetworkLevel;
                readOut.push_back(truth[at(r, c)] * test.scale * (test.rippled ? ripple(c) : 1.0f) + test.offset);
            }
        const std::vector<float> before = merged;
        const std::vector<std::uint8_t> mask(kFrameSamples, 0);
        ASSERT_TRUE(PexamorBandReadout::keep(merged, readOut, mask, gains, test.listedRows)) << test.name;
        // The band's own detail at the truth's level, not the network's flat rows.
        double error = 0.0;
        for (int r = kBandFirst; r <= kBandLast; ++r)
            for (int c = 0; c < kFrameColumns; ++c) {
                const float relative = merged[at(r, c)] / truth[at(r, c)] - 1.0f;
                ASSERT_LT(std::abs(relative), 0.06f) << test.name << " " << r << " " << c;
                error += std::abs(relative);
            }
        EXPECT_LT(error / (7.0 * kFrameColumns), 0.02) << test.name;
        // Rows outside the band, the weak ones too, are the stripe correction's business.
        for (std::size_t i = 0; i < kFrameSamples; ++i) {
            if (i < at(kBandFirst, 0) || i >= at(kBandLast + 1, 0)) {
                ASSERT_EQ(merged[i], before[i]) << test.name << " " << i;
            }
        }
    }
}

TEST(PexamorBandReadout, TheProcessingKeepsTheDetailOfABandReadAtTheWrongLevelOrRow)
{
    const std::vector<float> truth = texturedFrame();
    struct Case {
        const char* name;
        float scale;
        int shift; ///< band row r holds the charge of row r + shift
    };
    for (const Case test : {Case{"read at 80 %", 0.8f, 0}, Case{"read one row late", 1.0f, -1}}) {
        PexamorRawFrame raw;
        PexamorCalibration calibration;
        for (int r = 0; r < kFrameRows; ++r)
            for (int c = 0; c < kFrameColumns; ++c) {
                const bool inBand = r >= kBandFirst && r <= kBandLast;
                const int source = inBand ? r + test.shift : r;
                raw.pixels.push_back(
                    static_cast<std::uint16_t>(std::lround(truth[at(source, c)] / checkerGain(source, c) * (inBand ? test.scale : 1.0f))));
                calibration.gains.push_back(checkerGain(r, c));
            }
        // The network gives the band its level but none of its detail.
        const PexamorInference flat = [](std::span<const float>, int width, int height) -> std::expected<std::vector<float>, std::string> {
            return std::vector<float>(static_cast<std::size_t>(width * height), std::log10(kNetworkLevel + 1.0f));
        };
        const auto frame = FP::process(raw, calibration, flat);
        ASSERT_TRUE(frame) << frame.error().text;
        // The row a late read-out lost is the network's; the line correction may touch it.
        const int lastRead = test.shift < 0 ? kBandLast - 1 : kBandLast;
        for (int r = kBandFirst; r <= lastRead; ++r)
            for (int c = 0; c < kFrameColumns; ++c) {
                const float out = frame->pixels[static_cast<std::size_t>(2 * r * PexamorCorrectedFrame::kWidth + 2 * c)];
                ASSERT_NEAR(out / truth[at(r, c)], 1.0f, 0.03f) << test.name << " " << r << " " << c;
            }
    }
}

} // namespace
} // namespace quor::sensor
