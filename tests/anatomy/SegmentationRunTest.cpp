// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/SegmentationRun.h"

#include "AnatomyFixtures.h"
#include "anatomy/SegmentationModel.h"
#include "support/TempDir.h"
#include "volume/DicomSliceFixture.h"
#include "volume/VolumeBuilder.h"
#include "volume/VolumeWorkCancellation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace quor::anatomy {
namespace {

using test::gridIndex;
using test::huForClass;

TEST(SegmentationFieldTest, FitsSmallFieldsAndCropsLargeOnes)
{
    // 90 mm over 111 / 256 mm cells: 207.6 rounds to 208 cells, centred with 24 outside cells each side.
    EXPECT_EQ(fitAxisToWindow(90.0, 111.0 / 256.0), std::make_pair(208, -24));
    EXPECT_EQ(fitAxisToWindow(1000.0, 1.0), std::make_pair(256, 0));
    EXPECT_EQ(fitAxisToWindow(0.1, 1.0), std::make_pair(1, -127));

    // Exactly 140 mm keeps the fitted field (no probe); a larger one without teeth is the default field.
    EXPECT_EQ(chooseSegmentationField({140.0, 100.0, 60.0}, 120, std::nullopt),
              (SegmentationField{256, 183, 0, -36, 0, 120}));
    EXPECT_EQ(chooseSegmentationField({140.001, 100.0, 60.0}, 120, std::nullopt), SegmentationField::defaultField(120));

    // 200 mm wide: 400 cells of 0.5 mm, a 128 mm window around the teeth, kept inside the image.
    EXPECT_EQ(cropAxisAroundCentre(200.0, 100.0), std::make_pair(400, 72));
    EXPECT_EQ(cropAxisAroundCentre(200.0, 10.0), std::make_pair(400, 0));
    EXPECT_EQ(cropAxisAroundCentre(200.0, 195.0), std::make_pair(400, 144));
    EXPECT_EQ(cropAxisAroundCentre(100.0, 50.0), std::make_pair(200, -28));
    EXPECT_EQ(cropAxisAroundCentre(130.0, 50.0), std::make_pair(256, 0));

    // A tall volume keeps 65 mm of slices each side of the teeth.
    const SegmentationField tall = chooseSegmentationField({200.0, 200.0, 200.0}, 400, std::array{100.0, 100.0, 100.0});
    EXPECT_EQ(tall, (SegmentationField{400, 400, 72, 72, 70, 331}));
}

TEST(SegmentationFieldTest, MaskCellRoundsTheSliceAndRejectsOffGridPositions)
{
    const SegmentationField field{128, 64, 0, 0, 0, 10};
    EXPECT_EQ(field.maskCell(0.0, 0.0, 0.4, 256, 256, 10), (std::array{0, 0, 0}));
    EXPECT_EQ(field.maskCell(255.0, 255.0, 8.5, 256, 256, 10), (std::array{127, 63, 9}));
    EXPECT_EQ(field.maskCell(-0.49, 3.0, 1.0, 256, 256, 10), (std::array{0, 0, 1}));
    EXPECT_FALSE(field.maskCell(-0.5, 3.0, 1.0, 256, 256, 10));
    EXPECT_FALSE(field.maskCell(3.0, 3.0, 9.5, 256, 256, 10));
    EXPECT_FALSE(field.maskCell(3.0, 3.0, -0.6, 256, 256, 10));
    EXPECT_FALSE(field.maskCell(256.0, 3.0, 1.0, 256, 256, 10));
}

TEST(SegmentationTurnTest, TagsDecideEachAxisOrNone)
{
    EXPECT_EQ(SegmentationTurn::axisFlip(-0.71), true);
    EXPECT_EQ(SegmentationTurn::axisFlip(0.71), false);
    EXPECT_EQ(SegmentationTurn::axisFlip(0.7), std::nullopt);
    EXPECT_EQ(SegmentationTurn::axisFlip(-0.7), std::nullopt);

    volume::Volume volume;
    volume.voxelToLPS = volume::Mat3::fromColumns({1, 0, 0}, {0, 1, 0}, {0, 0.7, -0.71});
    EXPECT_EQ(turnFromTags(volume), (SegmentationTurn{false, false, true, SegmentationTurn::Source::tags}));
    volume.voxelToLPS = volume::Mat3::fromColumns({0.7, 0.71, 0}, {0, -1, 0}, {0, 0, -1});
    EXPECT_EQ(turnFromTags(volume), (SegmentationTurn{false, false, false, SegmentationTurn::Source::asStored}));
}

TEST(SegmentationTurnTest, AnatomyDecidesFromJawHeightsAndToothRows)
{
    std::vector<std::uint8_t> labels(65536 * 40, 0);
    const auto fill = [&](int slice, std::uint8_t label, int count, int row) {
        for (int k = 0; k < count; ++k)
            labels[gridIndex(k % 256, row + k / 256, slice)] = label;
    };
    fill(10, 2, 2001, 0);   // upper jaw low in the stack
    fill(30, 1, 2001, 0);   // lower jaw high: the stack is upside down
    fill(10, 11, 201, 200); // incisors far back ...
    fill(30, 36, 201, 100); // ... molars in front: rows are mirrored
    const std::vector<int> probe{10, 30};
    const SegmentationTurn turn = turnFromAnatomy(labels, probe);
    EXPECT_EQ(turn, (SegmentationTurn{false, true, true, SegmentationTurn::Source::anatomy}));

    // 2000 upper cells (200 of them incisors counted above) leave Z undecidable.
    std::fill(labels.begin() + 10 * 65536, labels.begin() + 11 * 65536, std::uint8_t{0});
    fill(10, 2, 1800, 0);
    fill(10, 11, 200, 200);
    const SegmentationTurn undecided = turnFromAnatomy(labels, probe);
    EXPECT_EQ(undecided, (SegmentationTurn{false, false, false, SegmentationTurn::Source::asStored}));
}

TEST(SegmentationCombineTest, PartsOverrideOnlyReplaceableClasses)
{
    struct Case {
        std::uint8_t label;
        std::uint8_t part;
        std::array<float, 3> recheck;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {5, 0, {0.1F, 0.4F, 0.4F}, 2}, // unconfirmed sinus: channels 0, 2, 7, the earlier wins ties
        {6, 0, {0.5F, 0.1F, 0.9F}, 7},
        {5, 1, {}, 5},                 // confirmed sinus part forces its class
        {7, 2, {}, 6},
        {14, 4, {}, 14},               // teeth are never replaced
        {0, 4, {}, 2},                 // palate part on background becomes upper jaw
        {2, 3, {}, 0},                 // nose part
        {0, 5, {}, 0},
        {1, 4, {}, 1},
        {60, 3, {}, 60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(combineClassAndPart(c.label, c.part, c.recheck), c.expected)
            << int(c.label) << " part " << int(c.part);
}

TEST(SegmentationPulpTest, PulpClassesMapToTheirTeeth)
{
    EXPECT_EQ(pulpLabelMap()[52], 11);
    EXPECT_EQ(pulpLabelMap()[60], 21);
    EXPECT_EQ(pulpLabelMap()[83], 48);
    EXPECT_EQ(pulpLabelMap()[51], 51);
    EXPECT_EQ(pulpLabelMap()[84], 84);
}

/// Scores of few distinct values, so that most cells have ties between channels.
class TiedScoresModel final : public SegmentationModel {
public:
    TiedScoresModel() : m_probs(kClasses * kCells), m_parts(kParts * kCells)
    {
        for (std::size_t n = 0; n < m_probs.size(); ++n)
            m_probs[n] = score(n);
        for (std::size_t n = 0; n < m_parts.size(); ++n)
            m_parts[n] = score(n + 11);
    }
    std::optional<SegmentationScores> predict(std::span<const float>) override
    {
        return SegmentationScores{m_probs, m_parts};
    }
    static float score(std::size_t n) { return static_cast<float>((n * 2654435761U >> 7) % 4); }

private:
    std::vector<float> m_probs;
    std::vector<float> m_parts;
};

std::uint8_t firstHighest(std::span<const float> scores, int channels, std::size_t cell)
{
    int best = 0;
    for (int c = 1; c < channels; ++c)
        if (scores[static_cast<std::size_t>(c) * 65536 + cell] > scores[static_cast<std::size_t>(best) * 65536 + cell])
            best = c;
    return static_cast<std::uint8_t>(best);
}

TEST(SegmentationPredictTest, HighestScoreWinsWithTiesToTheLowerChannelInEveryCell)
{
    TiedScoresModel model;
    const SegmentationScores scores = *model.predict({});
    std::vector<std::uint8_t> outside(65536, 0);
    for (std::size_t cell = 0; cell < outside.size(); cell += 5)
        outside[cell] = 1;
    const std::vector<float> buffer(2 * 65536, 0.5F);
    const std::vector<int> sliceNumbers{1};
    const auto predicted = predictSlices(model, buffer, 2, sliceNumbers, outside, nullptr);
    ASSERT_TRUE(predicted);
    for (std::size_t cell = 0; cell < 65536; ++cell) {
        const bool out = outside[cell] != 0;
        const std::uint8_t part = out ? 0 : firstHighest(scores.parts, 6, cell);
        const std::uint8_t label = combineClassAndPart(
            out ? 0 : firstHighest(scores.probs, 84, cell), part,
            {scores.probs[cell], scores.probs[2 * 65536 + cell], scores.probs[7 * 65536 + cell]});
        const std::size_t at = 65536 + cell;
        ASSERT_EQ(predicted->labels[at], pulpLabelMap()[label]) << "cell " << cell;
        ASSERT_EQ(predicted->pulp.contains(static_cast<std::int64_t>(at)), label >= 52 && label <= 83) << cell;
        ASSERT_EQ(predicted->nose.contains(static_cast<std::int64_t>(at)), part == 3 && label == 0) << cell;
        ASSERT_EQ(predicted->labels[cell], 0) << "slice 0 was not asked for";
    }
}

/// Scores that follow the input cell by cell (class from the middle slice, part from
/// the one below), so every slice predicts differently. Records its calls, and any
/// call made while another is still running on the same instance.
class InputFollowingModel final : public SegmentationModel {
public:
    InputFollowingModel(std::atomic<int>& calls, std::atomic<bool>& overlapped)
        : m_probs(kClasses * kCells), m_parts(kParts * kCells), m_calls(calls), m_overlapped(overlapped)
    {
    }
    std::optional<SegmentationScores> predict(std::span<const float> slices) override
    {
        if (m_busy.exchange(true))
            m_overlapped = true;
        ++m_calls;
        for (std::size_t cell = 0; cell < kCells; ++cell) {
            const auto label = static_cast<std::size_t>(slices[kCells + cell] * 83.0F);
            const auto part = static_cast<std::size_t>(slices[cell] * 5.0F);
            for (std::size_t c = 0; c < kClasses; ++c)
                m_probs[c * kCells + cell] = c == label ? 2.0F : static_cast<float>((c + cell) % 3) * 0.5F;
            for (std::size_t c = 0; c < kParts; ++c)
                m_parts[c * kCells + cell] = c == part ? 1.0F : 0.25F;
        }
        m_busy = false;
        return SegmentationScores{m_probs, m_parts};
    }

private:
    std::vector<float> m_probs;
    std::vector<float> m_parts;
    std::atomic<int>& m_calls;
    std::atomic<bool>& m_overlapped;
    std::atomic<bool> m_busy{false};
};

TEST(SegmentationPredictTest, SlicesSpreadOverSeveralModelsGiveTheOneModelResult)
{
    constexpr int slices = 12;
    std::vector<float> buffer(slices * 65536);
    std::uint32_t state = 99;
    for (float& value : buffer) {
        state = state * 1664525U + 1013904223U;
        value = static_cast<float>(state >> 8) / 16777216.0F;
    }
    std::vector<std::uint8_t> outside(65536, 0);
    for (std::size_t cell = 0; cell < outside.size(); cell += 7)
        outside[cell] = 1;
    const std::vector<int> sliceNumbers{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

    std::atomic<int> calls{0};
    std::atomic<bool> overlapped{false};
    InputFollowingModel single(calls, overlapped);
    const auto serial = predictSlices(single, buffer, slices, sliceNumbers, outside, nullptr);
    ASSERT_TRUE(serial);
    EXPECT_EQ(calls, slices);

    std::vector<std::unique_ptr<InputFollowingModel>> instances;
    std::vector<SegmentationModel*> models;
    for (int k = 0; k < 4; ++k) {
        instances.push_back(std::make_unique<InputFollowingModel>(calls, overlapped));
        models.push_back(instances.back().get());
    }
    calls = 0;
    const auto parallel = predictSlices(models, buffer, slices, sliceNumbers, outside, nullptr);
    ASSERT_TRUE(parallel);
    EXPECT_EQ(calls, slices) << "each slice is predicted once";
    EXPECT_FALSE(overlapped) << "an instance ran two slices at once";
    EXPECT_TRUE(parallel->labels == serial->labels);
    EXPECT_EQ(parallel->pulp, serial->pulp);
    EXPECT_EQ(parallel->nose, serial->nose);
    EXPECT_EQ(parallel->palate, serial->palate);
    EXPECT_GT(std::ranges::count_if(serial->labels, [](std::uint8_t label) { return label >= 11; }), 10000);

    volume::VolumeWorkCancellation cancelled;
    cancelled.cancel();
    EXPECT_FALSE(predictSlices(models, buffer, slices, sliceNumbers, outside, &cancelled));
}

TEST(SegmentationProbeTest, TeethCentreNeedsTwoHundredToothCells)
{
    std::vector<std::uint8_t> labels(65536 * 20, 0);
    for (int k = 0; k < 199; ++k)
        labels[gridIndex(100 + k % 10, 50 + k / 10, 12)] = 36;
    const std::vector<int> probe{4, 12};
    EXPECT_FALSE(findTeethCentre(labels, probe, 20, {256.0, 128.0, 40.0}));
    labels[gridIndex(120, 50, 4)] = 52; // pulp classes are no tooth labels here
    EXPECT_FALSE(findTeethCentre(labels, probe, 20, {256.0, 128.0, 40.0}));
    labels[gridIndex(120, 50, 4)] = 11;
    const auto centre = findTeethCentre(labels, probe, 20, {256.0, 128.0, 40.0});
    ASSERT_TRUE(centre);
    EXPECT_DOUBLE_EQ((*centre)[0], 105.5);      // upper median column 105, cells of 1 mm
    EXPECT_DOUBLE_EQ((*centre)[1], 59.5 / 2.0); // upper median row 59, cells of 0.5 mm
    EXPECT_DOUBLE_EQ((*centre)[2], 12.5 * 2.0); // upper median slice 12, 2 mm slices
}

TEST(SegmentationWindowTest, OutsideCellsFollowTheTurn)
{
    EXPECT_FALSE(outsideCellMask(SegmentationField{400, 400, 72, 72, 0, 5}, {}));
    const SegmentationField field{208, 256, -24, 0, 0, 5};
    const auto mask = outsideCellMask(field, {});
    ASSERT_TRUE(mask);
    EXPECT_EQ((*mask)[23], 1);
    EXPECT_EQ((*mask)[24], 0);
    EXPECT_EQ((*mask)[231], 0);
    EXPECT_EQ((*mask)[232], 1);
    const SegmentationField shifted{200, 256, -10, 0, 0, 5};
    const auto flipped = outsideCellMask(shifted, {true, false, false, SegmentationTurn::Source::tags});
    ASSERT_TRUE(flipped);
    EXPECT_EQ((*flipped)[255], 1); // window column 255 shows mask column -10 before the flip
    EXPECT_EQ((*flipped)[246], 1);
    EXPECT_EQ((*flipped)[245], 0);
    EXPECT_EQ((*flipped)[0], 1);   // column 0 shows mask column 245
    EXPECT_EQ((*flipped)[46], 0);
}

TEST(SegmentationWindowTest, ResamplesNearestVoxelsToTheInputScale)
{
    // 90 mm at 1 mm: 208 cells, window columns 0...23 and 232...255 are outside.
    volume::Volume volume = test::makeHUVolume(90, 90, 2, {1.0, 1.0, 1.0}, [](int x, int, int z) {
        return z == 0 ? 2500.0 + x : -1200.0 + 30 * x;
    });
    volume.sliceRescaleTransforms.resize(1); // slice 1 falls back to the volume's rescale
    volume.rescaleSlope = 1.0;
    volume.rescaleIntercept = -1000.0;
    const SegmentationField field = chooseSegmentationField({90.0, 90.0, 2.0}, 2, std::nullopt);
    const std::vector<float> buffer = resampleForSegmentation(volume, field);
    ASSERT_EQ(buffer.size(), 2 * 65536U);
    const std::size_t middleRow = 128 * 256;
    EXPECT_EQ(buffer[middleRow + 23], 0.0F);
    EXPECT_FLOAT_EQ(buffer[middleRow + 24], 1.0F); // HU clamped to 2500
    EXPECT_EQ(buffer[middleRow + 232], 0.0F);
    // Window column 24 + d reads voxel floor(90 / 208 (d + 0.5)).
    const int d = 150;
    const int column = static_cast<int>(std::floor(90.0 / 208.0 * (d + 0.5)));
    const double hu = -1200.0 + 30 * column + 24.0; // stored hu + 1024, read with intercept -1000
    EXPECT_FLOAT_EQ(buffer[65536 + middleRow + 24 + d], static_cast<float>((hu + 1000.0) / 3500.0));
    EXPECT_EQ(buffer[65536 + middleRow + 24], 0.0F); // -1200 HU is air

    // A reused buffer holding older values comes out the same, outside cells 0.
    std::vector<float> reused(buffer.size() + 5, 7.0F);
    resampleForSegmentation(volume, field, reused);
    EXPECT_EQ(reused, buffer);
}

/// Answers background everywhere and keeps every input it was given.
class InputRecordingModel final : public SegmentationModel {
public:
    InputRecordingModel() : m_probs(kClasses * kCells), m_parts(kParts * kCells) {}
    std::optional<SegmentationScores> predict(std::span<const float> slices) override
    {
        inputs.emplace_back(slices.begin(), slices.end());
        return SegmentationScores{m_probs, m_parts};
    }
    std::vector<std::vector<float>> inputs;

private:
    std::vector<float> m_probs;
    std::vector<float> m_parts;
};

TEST(SegmentationRunTest, SeriesStoredWithFlippedRowsOrColumnsShowTheNetworkTheSameWindow)
{
    // 100 x 103 pixels of 0.3 mm: 69 and 71 window cells, an odd number of outside cells on
    // both axes, and the middle window column falls on a voxel boundary.
    constexpr int cols = 100, rows = 103, slices = 3;
    constexpr double pixel = 0.3;
    const auto stored = [](int x, int y, int z) { return static_cast<std::uint16_t>((x * 37 + y * 11 + z * 5) % 300 * 10 + 24); };
    const auto windowsOf = [](const std::vector<dicom::DicomFilePtr>& files) {
        auto volume = volume::VolumeBuilder::build(std::span<const dicom::DicomFilePtr>(files), {}, [] { return false; });
        EXPECT_TRUE(volume);
        InputRecordingModel model;
        const auto result = volume ? segmentAnatomy(*volume, model) : std::nullopt;
        EXPECT_TRUE(result);
        std::ranges::sort(model.inputs); // a turned slice order asks for the slices the other way round
        return std::pair{model.inputs, result ? result->turn : SegmentationTurn{}};
    };
    const auto [asStored, plainTurn] = windowsOf(volume::test::axialSeries(cols, rows, slices, stored));
    // Slices 1 mm apart over 0.3 mm pixels: the network reads 7 slices 0.33 mm apart.
    ASSERT_EQ(asStored.size(), 7U);
    EXPECT_EQ(plainTurn, (SegmentationTurn{false, false, false, SegmentationTurn::Source::tags}));

    struct Case {
        bool flipX;
        bool flipY;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        // The same anatomy written with the row or column axis reversed, as some makers store it.
        auto files = volume::test::axialSeries(
            cols, rows, slices,
            [&](int x, int y, int z) { return stored(c.flipX ? cols - 1 - x : x, c.flipY ? rows - 1 - y : y, z); },
            [&](dicom::DicomMetadata& metadata, int) {
                metadata.imageOrientationRow = {c.flipX ? -1.0 : 1.0, 0.0, 0.0};
                metadata.imageOrientationCol = {0.0, c.flipY ? -1.0 : 1.0, 0.0};
                metadata.pixelSpacing = {pixel, pixel};
                if (c.flipX)
                    metadata.imagePosition.x += (cols - 1) * pixel;
                if (c.flipY)
                    metadata.imagePosition.y += (rows - 1) * pixel;
            });
        // The series lists its slices along the slice normal, which one reversed axis turns downwards.
        if (c.flipX != c.flipY)
            std::ranges::reverse(files);
        const auto [windows, turn] = windowsOf(files);
        EXPECT_EQ(turn.flipX, c.flipX);
        EXPECT_EQ(turn.flipY, c.flipY);
        ASSERT_EQ(windows.size(), asStored.size());
        for (std::size_t k = 0; k < windows.size(); ++k)
            EXPECT_TRUE(windows[k] == asStored[k]) << "flip x " << c.flipX << " y " << c.flipY << ", window " << k;
    }
}

/// HU rising evenly along x, y and z (slice k of 0.3 mm at 150 HU a slice), so a slice
/// interpolated halfway between two others is the one that lies there.
double evenHU(int x, int y, int k)
{
    return -600.0 + 3.0 * x + 2.0 * y + 150.0 * k;
}

TEST(SegmentationRunTest, SlicesTwiceThePixelShowTheNetworkTheWindowsOfTheSeriesAsWritten)
{
    // 0.3 mm pixels; the series as written has a slice every 0.3 mm, the export every second one.
    constexpr int cols = 40, rows = 44, written = 9;
    const auto seriesWithEvery = [&](int step) {
        return volume::test::axialSeries(
            cols, rows, (written - 1) / step + 1,
            [&](int x, int y, int z) { return static_cast<std::uint16_t>(std::lround(evenHU(x, y, z * step) + 1024.0)); },
            [&](dicom::DicomMetadata& metadata, int z) {
                metadata.imagePosition.z = 0.3 * step * z;
                metadata.sliceThickness = 0.3 * step;
            });
    };
    const auto windowsOf = [](const std::vector<dicom::DicomFilePtr>& files) {
        auto volume = volume::VolumeBuilder::build(std::span<const dicom::DicomFilePtr>(files), {}, [] { return false; });
        EXPECT_TRUE(volume);
        InputRecordingModel model;
        const auto result = volume ? segmentAnatomy(*volume, model) : std::nullopt;
        EXPECT_TRUE(result);
        std::ranges::sort(model.inputs); // workers may take the slices in any order
        return std::pair{model.inputs, result ? result->classes.size() : 0};
    };
    const auto [asWritten, writtenCells] = windowsOf(seriesWithEvery(1));
    const auto [everySecond, storedCells] = windowsOf(seriesWithEvery(2));
    ASSERT_EQ(asWritten.size(), static_cast<std::size_t>(written));
    // One window per slice the series as written holds, each its three slices 0.3 mm apart.
    ASSERT_EQ(everySecond.size(), asWritten.size());
    for (std::size_t k = 0; k < asWritten.size(); ++k) {
        ASSERT_EQ(everySecond[k].size(), asWritten[k].size());
        float worst = 0.0F;
        for (std::size_t cell = 0; cell < asWritten[k].size(); ++cell)
            worst = std::max(worst, std::abs(everySecond[k][cell] - asWritten[k][cell]));
        EXPECT_LT(worst, 1e-6F) << "window " << k;
    }
    // The labels come back on the stored slices.
    EXPECT_EQ(writtenCells, written * 65536U);
    EXPECT_EQ(storedCells, 5 * 65536U);
}

TEST(SegmentationRunTest, StoredSlicesTakeTheLabelsOfTheNetworkSliceAtTheirHeight)
{
    // The stand-in's classes follow the middle slice and its parts the next: the labels
    // of every second slice of an even volume are the whole volume's at those heights,
    // stored upwards or downwards. Its values give classes under 11 only, the jaws, canals,
    // sinuses and the part combination, which the numbering leaves as they are.
    const auto lowHU = [](int x, int y, int k) { return -1000.0 + 2.0 * x + 1.0 * y + 40.0 * k; };
    for (const bool headDown : {false, true}) {
        const auto volumeWithEvery = [&](int step) {
            volume::Volume volume = test::makeHUVolume(40, 44, (9 - 1) / step + 1, {0.3, 0.3, 0.3 * step},
                                                       [&](int x, int y, int z) { return lowHU(x, y, z * step); });
            if (headDown)
                volume.voxelToLPS = volume::Mat3::fromColumns({1, 0, 0}, {0, 1, 0}, {0, 0, -1});
            return volume;
        };
        const auto whole = segmentAnatomy(volumeWithEvery(1), test::standInModelPath());
        const auto everySecond = segmentAnatomy(volumeWithEvery(2), test::standInModelPath());
        ASSERT_TRUE(whole && everySecond);
        ASSERT_TRUE(everySecond->matches(5));
        EXPECT_EQ(everySecond->turn.flipZ, headDown);
        EXPECT_EQ(everySecond->field, (SegmentationField{whole->field.maskWidth, whole->field.maskHeight,
                                                         whole->field.originX, whole->field.originY, 0, 5}));
        std::set<std::uint8_t> labels;
        for (std::size_t u = 0; u < 5; ++u) {
            const auto slice = [u](const std::vector<std::uint8_t>& classes, std::size_t at) {
                return std::vector<std::uint8_t>(classes.begin() + static_cast<std::ptrdiff_t>(at * 65536),
                                                 classes.begin() + static_cast<std::ptrdiff_t>((at + 1) * 65536));
            };
            EXPECT_TRUE(slice(everySecond->classes, u) == slice(whole->classes, 2 * u)) << "head down " << headDown << ", slice " << u;
            for (std::size_t cell = 0; cell < 65536; cell += 97) {
                const auto stored = static_cast<std::int64_t>(u * 65536 + cell);
                const auto inWhole = static_cast<std::int64_t>(2 * u * 65536 + cell);
                labels.insert(everySecond->classes[static_cast<std::size_t>(stored)]);
                EXPECT_EQ(everySecond->pulp.contains(stored), whole->pulp.contains(inWhole));
                EXPECT_EQ(everySecond->nose.contains(stored), whole->nose.contains(inWhole));
                EXPECT_EQ(everySecond->palate.contains(stored), whole->palate.contains(inWhole));
            }
        }
        EXPECT_GE(labels.size(), 5U); // the fixture shows several classes, not one
    }
}

TEST(SegmentationFieldTest, TurnedFieldMirrorsTheOriginsOfFlippedAxes)
{
    const SegmentationTurn flipY{false, true, false, SegmentationTurn::Source::tags};
    // 233 rows of 256: the as-stored window has 11 outside rows above; a flipped volume's
    // reads 12 above, which the turn makes 11.
    EXPECT_EQ(chooseTurnedSegmentationField({100.0, 101.0, 3.0}, 3, std::nullopt, flipY),
              (SegmentationField{231, 233, -12, -12, 0, 3}));
    EXPECT_EQ(chooseSegmentationField({100.0, 101.0, 3.0}, 3, std::nullopt), (SegmentationField{231, 233, -12, -11, 0, 3}));
    // A large field's window lies around the teeth of the turned volume, mirrored back:
    // teeth at 10 mm of 200 stored lie at 190 mm turned, window 144 there, 0 stored.
    const SegmentationTurn flipX{true, false, false, SegmentationTurn::Source::tags};
    const SegmentationField large = chooseTurnedSegmentationField({200.0, 200.0, 100.0}, 100, std::array{10.0, 100.0, 50.0}, flipX);
    EXPECT_EQ(large.originX, 0);
    EXPECT_EQ(large.originY, 72);
}

/// Nine slices whose stand-in answers exercise the part combination, the bits, the
/// pulp remap and the neighbours of the first and last slice.
volume::Volume combinationVolume()
{
    static const int classes[] = {60, 0, 14, 66, 0, 66, 0, 50, 5};
    return test::makeHUVolume(32, 32, 9, {1.0, 1.0, 1.0}, [](int, int, int z) { return huForClass(classes[z]); });
}

TEST(SegmentationRunTest, StandInModelGivesCombinedLabelsAndBits)
{
    const auto result = segmentAnatomy(combinationVolume(), test::standInModelPath());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->classes.size(), 9 * 65536U);
    EXPECT_EQ(result->turn, (SegmentationTurn{false, false, false, SegmentationTurn::Source::tags}));
    // 32 mm over 111 / 256 mm cells: 74 cells, origin -91.
    EXPECT_EQ(result->field, (SegmentationField{74, 74, -91, -91, 0, 9}));

    const std::uint8_t expected[] = {21, 5, 14, 27, 2, 27, 0, 50, 7};
    for (int z = 0; z < 9; ++z) {
        const std::size_t inside = gridIndex(128, 128, z);
        EXPECT_EQ(result->classes[inside], expected[z]) << "slice " << z;
        EXPECT_EQ(result->classes[gridIndex(0, 128, z)], 0) << "outside cell, slice " << z;
        EXPECT_EQ(result->pulp.contains(static_cast<std::int64_t>(inside)), z == 0 || z == 3 || z == 5) << z;
        EXPECT_EQ(result->palate.contains(static_cast<std::int64_t>(inside)), z == 4) << z;
        EXPECT_EQ(result->nose.contains(static_cast<std::int64_t>(inside)), z == 6) << z;
    }
}

TEST(SegmentationRunTest, FlippedSlicesAreSegmentedInTurnedOrder)
{
    volume::Volume volume = combinationVolume();
    volume.voxelToLPS = volume::Mat3::fromColumns({1, 0, 0}, {0, 1, 0}, {0, 0, -1});
    const auto result = segmentAnatomy(volume, test::standInModelPath());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->turn.flipZ);
    // Turned slice 0 is volume slice 8 (class 5) with its part from volume slice 7 (nose).
    EXPECT_EQ(result->classes[gridIndex(128, 128, 0)], 0);
    EXPECT_TRUE(result->nose.contains(static_cast<std::int64_t>(gridIndex(128, 128, 0))));
    // Turned slice 8 is volume slice 0 (pulp of 21), its part from itself.
    EXPECT_EQ(result->classes[gridIndex(128, 128, 8)], 21);
}

/// Delegates to the stand-in but fails on chosen calls or cancels after some.
class ScriptedModel final : public SegmentationModel {
public:
    ScriptedModel() : m_inner(loadOnnxSegmentationModel(test::standInModelPath())) {}
    std::optional<SegmentationScores> predict(std::span<const float> slices) override
    {
        const int call = m_calls++;
        if (cancelAfter && call + 1 == *cancelAfter)
            cancellation.cancel();
        if (call == failingCall)
            return std::nullopt;
        return m_inner->predict(slices);
    }
    int failingCall = -1;
    std::optional<int> cancelAfter;
    volume::VolumeWorkCancellation cancellation;

private:
    std::unique_ptr<SegmentationModel> m_inner;
    int m_calls = 0;
};

TEST(SegmentationRunTest, FailedSliceStaysEmptyAndCancellationStopsTheRun)
{
    ScriptedModel failing;
    failing.failingCall = 2;
    const auto result = segmentAnatomy(combinationVolume(), failing);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->classes[gridIndex(128, 128, 1)], 5);
    EXPECT_EQ(result->classes[gridIndex(128, 128, 2)], 0);
    EXPECT_EQ(result->classes[gridIndex(128, 128, 3)], 27);

    ScriptedModel cancelling;
    cancelling.cancelAfter = 3;
    EXPECT_FALSE(segmentAnatomy(combinationVolume(), cancelling, &cancelling.cancellation));
}

TEST(SegmentationRunTest, SeveralNetworkInstancesGiveTheOneInstanceResult)
{
    const volume::Volume volume = combinationVolume();
    const auto one = segmentAnatomy(volume, *loadOnnxSegmentationModel(test::standInModelPath()));
    ASSERT_TRUE(one);
    const auto networks = loadSegmentationNetworks(test::standInModelPath(), 3);
    ASSERT_EQ(networks.size(), 3u);
    std::vector<SegmentationModel*> models;
    for (const auto& network : networks)
        models.push_back(network.get());
    const auto several = segmentAnatomy(volume, models);
    ASSERT_TRUE(several);
    EXPECT_TRUE(several->classes == one->classes);
    EXPECT_EQ(several->pulp, one->pulp);
    EXPECT_EQ(several->nose, one->nose);
    EXPECT_EQ(several->palate, one->palate);
    EXPECT_TRUE(loadSegmentationNetworks(test::standInModelPath().parent_path() / "none.onnx", 3).empty());
    EXPECT_GE(segmentationWorkers(), 1);
    EXPECT_LE(segmentationWorkers(), 8);
}

TEST(SegmentationRunTest, RefusesThinVolumesAndLogsAMissingModel)
{
    const quor::test::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    const volume::Volume oneSlice = test::makeHUVolume(8, 8, 1, {1.0, 1.0, 1.0}, [](int, int, int) { return 0.0; });
    EXPECT_FALSE(segmentAnatomy(oneSlice, test::standInModelPath()));
    EXPECT_FALSE(segmentAnatomy(combinationVolume(), dir / "none.onnx"));
    const std::string log = quor::test::TempDir::read(dir / "Marbelquist2" / "anatomy.log");
    EXPECT_NE(log.find(" [Seg] quorSeg.onnx нет среди ресурсов"), std::string::npos) << log;
    EXPECT_EQ(log.find("none.onnx"), std::string::npos);
    ::unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace quor::anatomy
