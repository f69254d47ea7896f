// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/SegmentationRun.h"

#include "anatomy/AnatomyLog.h"
#include "anatomy/SegmentationModel.h"
#include "anatomy/SliceResampling.h"
#include "anatomy/ToothNumbering.h"
#include "anatomy/VectorLanes.h"
#include "core/LargeVector.h"
#include "core/Parallel.h"
#include "platform/MemoryTier.h"
#include "volume/Volume.h"
#include "volume/VolumeWorkCancellation.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <tuple>

#include <tbb/task_arena.h>

namespace quor::anatomy {
namespace {

// Turns a volume into a label per cell of a 256 x 256 window on its slices, plus bit maps for
// pulp, nose and palate. A field is chosen first, after a coarse probe for the teeth when the
// volume exceeds 140 mm; then slices are resampled into a buffer, turned and predicted by one or
// more networks. The field keeps stored coordinates throughout, while the buffer changes to the
// turned order in `applyTurn`, so masks and slice lists must match the buffer's state. Workers
// share one atomic slice counter and write to separate slices of one result.
constexpr int kSide = SegmentationModel::kSide;
constexpr std::size_t kCells = SegmentationModel::kCells;
// Indexed by part number: parts 1 and 2 give labels 5 and 6, part 4 gives 2, and parts 3 and 5
// give 0, so these two can be told from background only by the nose and palate bits.
constexpr std::array<std::uint8_t, 6> kPartClasses{0, 5, 6, 0, 2, 0};

bool cancelled(const volume::VolumeWorkCancellation* cancellation)
{
    return cancellation && cancellation->isCancelled();
}

int roundHalfAway(double value)
{
    return static_cast<int>(std::lround(value));
}

/// Lap timer of the run's timing log line.
class LapClock {
public:
    // Measures from the previous lap, or from construction for the first, so time between two laps
    // is charged to the later label.
    void lap(const char* label)
    {
        const auto now = std::chrono::steady_clock::now();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_last).count();
        m_texts.push_back(std::string(label) + " " + std::to_string(ms) + " мс");
        m_last = now;
    }
    std::string joined() const
    {
        std::string text;
        for (const std::string& part : m_texts)
            text += (text.empty() ? "" : ", ") + part;
        return text;
    }

private:
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    std::vector<std::string> m_texts;
};

// Takes every eighth slice with an exclusive end: 4 and 30 give 4, 12, 20, 28. The list is empty
// when `endBefore` is not above `first`, as for a volume of 8 slices probed from 4 to 4.
std::vector<int> probeSlices(int first, int endBefore)
{
    std::vector<int> list;
    for (int slice = first; slice < endBefore; slice += 8)
        list.push_back(slice);
    return list;
}

/// Cells per parallel piece of the per-cell work: a whole number of VoxelBits words,
/// and few enough that a piece's best scores stay in the core's first-level cache.
constexpr std::size_t kCellChunk = 1024;
static_assert(kCells % kCellChunk == 0 && kCellChunk % 64 == 0);

/// Index of the highest score over `channels` planar channels of the cells from
/// `first` on; ties to the lower channel.
void argmaxChannels(std::span<const float> scores, int channels, std::size_t first, std::span<std::uint8_t, kCellChunk> out)
{
    constexpr std::size_t lanes = 4;
    std::array<Float32x4, kCellChunk / lanes> best;
    // Channel 0 is the starting winner: its scores fill `best` and its label is the initial 0, so
    // the loop below begins at channel 1.
    std::array<Int32x4, kCellChunk / lanes> labels{};
    for (std::size_t n = 0; n < best.size(); ++n)
        best[n] = loadLanes<Float32x4>(scores.data() + first + n * lanes);
    for (int channel = 1; channel < channels; ++channel) {
        const float* values = scores.data() + static_cast<std::size_t>(channel) * kCells + first;
        for (std::size_t n = 0; n < best.size(); ++n) {
            const Float32x4 v = loadLanes<Float32x4>(values + n * lanes);
            // A lane comparison gives all ones where true and 0 where false, so the masks below
            // pick the new or the old value without a branch. Being strict, it keeps the earlier
            // channel on a tie: scores 0.2, 0.7, 0.7 give label 1.
            const Int32x4 higher = v > best[n];
            best[n] = std::bit_cast<Float32x4>((std::bit_cast<Int32x4>(v) & higher) | (std::bit_cast<Int32x4>(best[n]) & ~higher));
            labels[n] = (channel & higher) | (labels[n] & ~higher);
        }
    }
    for (std::size_t n = 0; n < labels.size(); ++n)
        storeLanes(out.data() + n * lanes, __builtin_convertvector(labels[n], Uint8x4));
}

// A slice's own transform takes precedence; slices beyond the end of that list use the volume-wide
// value.
double sliceSlope(const volume::Volume& volume, std::size_t slice)
{
    return slice < volume.sliceRescaleTransforms.size() ? volume.sliceRescaleTransforms[slice].slope
                                                         : volume.rescaleSlope;
}

double sliceIntercept(const volume::Volume& volume, std::size_t slice)
{
    return slice < volume.sliceRescaleTransforms.size() ? volume.sliceRescaleTransforms[slice].intercept
                                                         : volume.rescaleIntercept;
}

} // namespace

// Gives the number of mask cells on the axis and the window's origin, which is zero or negative so
// that the mask sits centred. For 100 mm and 0.5 mm cells, n is 200 and the origin -28: window
// cells 28 to 227 show the mask. With an odd remainder the extra empty cell falls at the far end.
std::pair<int, int> fitAxisToWindow(double extentMM, double cellMM)
{
    const int n = std::clamp(roundHalfAway(extentMM / cellMM), 1, kSide);
    return {n, -((kSide - n) / 2)};
}

// Works with 0.5 mm cells in three ranges. Above 140 mm the window is a crop: 160 mm with the
// centre at 80 gives 320 cells and origin 32, and a centre at 150 stops at origin 64 so the window
// stays inside the mask. Below 128 mm the axis is centred with empty margins. From 128 to 140 mm
// the whole axis is spread over 256 cells, slightly larger than 0.5 mm.
std::pair<int, int> cropAxisAroundCentre(double extentMM, double centreMM)
{
    if (extentMM > 140.0) {
        // An extent above 140 mm gives at least 281 cells, so `n - kSide` below is positive and
        // the origin cannot become negative.
        const int n = static_cast<int>(std::ceil(extentMM / 0.5));
        const int c = roundHalfAway(centreMM / 0.5);
        return {n, std::min(n - kSide, std::max(0, c - 128))};
    }
    if (extentMM / 0.5 < kSide)
        return fitAxisToWindow(extentMM, 0.5);
    return {kSide, 0};
}

// Volumes up to 140 mm on all axes are fitted whole. Larger ones need the teeth centre to crop
// around; without it the default field squeezes the full slice in and keeps all slices. In-plane
// size and height are then limited independently, so a tall but narrow volume keeps its fitted
// window and loses only slices.
SegmentationField chooseSegmentationField(const std::array<double, 3>& extentsMM, int slices,
                                          const std::optional<std::array<double, 3>>& teethCentreMM)
{
    const auto [extX, extY, extZ] = extentsMM;
    const double largestInPlane = std::max(extX, extY);
    const auto fitted = [&] {
        // One cell size serves both axes, which keeps the proportions. The 111 mm floor stops
        // small volumes from being magnified to fill the window: 55.5 mm takes 128 cells, with
        // origin -64.
        const double cell = std::max({extX, extY, 111.0}) / kSide;
        const auto [nX, oX] = fitAxisToWindow(extX, cell);
        const auto [nY, oY] = fitAxisToWindow(extY, cell);
        return SegmentationField{nX, nY, oX, oY, 0, slices};
    };
    if (std::max(largestInPlane, extZ) <= 140.0)
        return fitted();
    if (!teethCentreMM)
        return SegmentationField::defaultField(slices);
    SegmentationField field = fitted();
    if (largestInPlane > 140.0) {
        const auto [nX, oX] = cropAxisAroundCentre(extX, (*teethCentreMM)[0]);
        const auto [nY, oY] = cropAxisAroundCentre(extY, (*teethCentreMM)[1]);
        field = {nX, nY, oX, oY, 0, slices};
    }
    if (extZ > 140.0) {
        const double dz = extZ / slices;
        const double centreZ = (*teethCentreMM)[2];
        // Keeps 65 mm on either side of the centre. With 400 slices of 0.5 mm and the centre at
        // 100 mm, the range is 70 to 331, the end being exclusive. The clamps keep the begin at
        // most `slices - 1` and the end at least 1 when the centre lies near an end of the volume.
        field.sliceBegin = std::min(slices - 1, std::max(0, static_cast<int>(std::floor((centreZ - 65.0) / dz))));
        field.sliceEnd = std::min(slices, std::max(1, static_cast<int>(std::ceil((centreZ + 65.0) / dz)) + 1));
    }
    return field;
}

// The choice is made in turned coordinates, so the centre is mirrored first, and the origins are
// mirrored back afterwards, because a field describes stored cells. With 320 cells, a turned
// origin of 20 becomes 44: stored cells 44 to 299, whose last is turned cell 20. A Z flip needs
// nothing here, as the slice range stays in stored numbering.
SegmentationField chooseTurnedSegmentationField(const std::array<double, 3>& extentsMM, int slices,
                                                const std::optional<std::array<double, 3>>& teethCentreMM,
                                                const SegmentationTurn& turn)
{
    std::optional<std::array<double, 3>> turnedCentre = teethCentreMM;
    if (turnedCentre) {
        if (turn.flipX)
            (*turnedCentre)[0] = extentsMM[0] - (*turnedCentre)[0];
        if (turn.flipY)
            (*turnedCentre)[1] = extentsMM[1] - (*turnedCentre)[1];
    }
    SegmentationField field = chooseSegmentationField(extentsMM, slices, turnedCentre);
    // Stored cell c is turned cell n - 1 - c; window cell i shows stored cell
    // origin + 255 - i, so the turned window starts at n - 256 - origin.
    if (turn.flipX)
        field.originX = field.maskWidth - kSide - field.originX;
    if (turn.flipY)
        field.originY = field.maskHeight - kSide - field.originY;
    return field;
}

// Maps each window cell to the source voxel under its centre, or to nothing outside the mask. With
// `mirrored`, the voxel is the one that sampling the mirrored axis would pick, though the order
// stays as stored. For 4 voxels on 2 cells the plain choice is 1 and 3, the mirrored one 0 and 2,
// so a later flip gives the same values as sampling a turned volume.
std::vector<std::optional<int>> windowSourceIndices(int origin, int maskCells, int voxels, bool mirrored)
{
    std::vector<std::optional<int>> sources(kSide);
    const auto sourceOf = [&](int d) {
        return static_cast<int>(std::floor(static_cast<double>(voxels) / maskCells * (d + 0.5)));
    };
    for (int i = 0; i < kSide; ++i) {
        const int d = origin + i;
        if (d < 0 || d >= maskCells)
            continue;
        const int source = mirrored ? voxels - 1 - sourceOf(maskCells - 1 - d) : sourceOf(d);
        // The clamp keeps a rounding error at the ends from producing an index outside the axis.
        sources[static_cast<std::size_t>(i)] = std::clamp(source, 0, voxels - 1);
    }
    return sources;
}

std::vector<float> resampleForSegmentation(const volume::Volume& volume, const SegmentationField& field)
{
    std::vector<float> buffer;
    resampleForSegmentation(volume, field, buffer);
    return buffer;
}

namespace {

/// The window of stored slice `s` through the window's source columns and rows.
void readWindowSlice(const volume::Volume& volume, std::size_t s, std::span<const std::optional<int>> columns,
                     std::span<const std::optional<int>> rows, float* out)
{
    const double slope = sliceSlope(volume, s);
    const double intercept = sliceIntercept(volume, s);
    const std::size_t sliceStart = s * volume.sliceSize();
    for (int j = 0; j < kSide; ++j) {
        float* outRow = out + static_cast<std::size_t>(j) * kSide;
        const auto& row = rows[static_cast<std::size_t>(j)];
        if (!row) {
            // Cells outside the mask get 0, the same value as anything at or below -1000 after
            // scaling.
            std::fill_n(outRow, kSide, 0.0F);
            continue;
        }
        const std::size_t rowStart = sliceStart + static_cast<std::size_t>(*row) * static_cast<std::size_t>(volume.cols);
        for (int i = 0; i < kSide; ++i) {
            const auto& column = columns[static_cast<std::size_t>(i)];
            if (!column) {
                outRow[i] = 0.0F;
                continue;
            }
            const std::uint16_t stored = volume.data[rowStart + static_cast<std::size_t>(*column)];
            // The data is held as unsigned 16-bit words; for signed pixels the same bits are read
            // again as signed, so 65535 becomes -1 before slope and intercept apply.
            const double raw = volume.pixelIsSigned ? static_cast<double>(static_cast<std::int16_t>(stored))
                                                    : static_cast<double>(stored);
            const auto hu = static_cast<float>(intercept + slope * raw);
            // Maps -1000...2500 linearly to the network's 0...1 and clips beyond: 750 gives 1750 /
            // 3500 = 0.5.
            outRow[i] = hu <= -1000.0F ? 0.0F : (std::min(hu, 2500.0F) + 1000.0F) / 3500.0F;
        }
    }
}

} // namespace

void resampleForSegmentation(const volume::Volume& volume, const SegmentationField& field, std::vector<float>& buffer,
                             const SegmentationTurn& turn)
{
    resampleForSegmentation(volume, field, buffer, turn, SliceResampling::none(std::max(volume.slices, 0)));
}

// Fills the buffer with one window per network slice, still in stored order: `turn` only affects
// which voxels are sampled, and `applyTurn` does the reordering. The buffer is resized and reused,
// so a caller can pass the same one again.
void resampleForSegmentation(const volume::Volume& volume, const SegmentationField& field, std::vector<float>& buffer,
                             const SegmentationTurn& turn, const SliceResampling& zSlices)
{
    const auto slices = static_cast<std::size_t>(std::max(zSlices.networkSlices, 0));
    core::resizeLarge(buffer, kCells * slices);
    // Data that does not match its dimensions, or a resampling made for another slice count, would
    // lead to reads outside the volume, so the result is all zeros.
    if (volume.data.size() != volume.voxelCount() || volume.voxelCount() == 0 ||
        zSlices.storedSlices != volume.slices) {
        std::ranges::fill(buffer, 0.0F);
        return;
    }
    const auto columns = windowSourceIndices(field.originX, field.maskWidth, volume.cols, turn.flipX);
    const auto rows = windowSourceIndices(field.originY, field.maskHeight, volume.rows, turn.flipY);
    core::parallelFor(0, slices, [&](std::size_t k) {
        float* out = buffer.data() + k * kCells;
        const SliceResampling::Blend blend =
            zSlices.resamples() ? zSlices.blendOf(static_cast<int>(k)) : SliceResampling::Blend{static_cast<int>(k)};
        readWindowSlice(volume, static_cast<std::size_t>(blend.below), columns, rows, out);
        // Must come before the second read: when `below` is the last stored slice, `below + 1`
        // would lie past the data.
        if (blend.upperWeight == 0.0F)
            return;
        std::vector<float> upper(kCells);
        readWindowSlice(volume, static_cast<std::size_t>(blend.below) + 1, columns, rows, upper.data());
        // Blending happens after scaling and clipping, so a voxel far above 2500 weighs no more
        // than one at 2500.
        for (std::size_t cell = 0; cell < kCells; ++cell)
            out[cell] = blend.lowerWeight * out[cell] + blend.upperWeight * upper[cell];
    });
}

const std::array<std::uint8_t, 32>& pulpToothOrder()
{
    static const std::array<std::uint8_t, 32> order = [] {
        std::array<std::uint8_t, 32> teeth{};
        std::size_t k = 0;
        for (int start : {11, 21, 31, 41})
            for (int tooth = 0; tooth < 8; ++tooth)
                teeth[k++] = static_cast<std::uint8_t>(start + tooth);
        return teeth;
    }();
    return order;
}

// Folds classes 52...83 into tooth numbers and leaves other values as they are: 52 becomes 11, 60
// becomes 21 and 83 becomes 48. Whoever needs to know that a cell was pulp must test the class
// before this mapping.
const std::array<std::uint8_t, 256>& pulpLabelMap()
{
    static const std::array<std::uint8_t, 256> map = [] {
        std::array<std::uint8_t, 256> labels{};
        for (std::size_t value = 0; value < labels.size(); ++value)
            labels[value] = static_cast<std::uint8_t>(value);
        for (std::size_t k = 0; k < 32; ++k)
            labels[52 + k] = pulpToothOrder()[k];
        return labels;
    }();
    return map;
}

// A nonzero part overrides only background, 2, 5, 6 and 7; teeth, canals and the lower jaw keep
// their label. For the six parts the network gives, labels 5 and 6 therefore survive only through
// parts 1 and 2.
std::uint8_t combineClassAndPart(std::uint8_t label, std::uint8_t part, const std::array<float, 3>& sinusRecheck)
{
    const bool replaceable = label == 0 || label == 2 || label == 5 || label == 6 || label == 7;
    if (part != 0 && part < kPartClasses.size() && replaceable)
        return kPartClasses[part];
    if (part == 0 && (label == 5 || label == 6)) {
        // A sinus label without a sinus part is replaced by the best of classes 0, 2 and 7, whose
        // scores the caller passes in this order. Scores 0.1, 0.3, 0.2 give label 2; a tie goes to
        // the earlier candidate.
        constexpr std::array<std::uint8_t, 3> candidates{0, 2, 7};
        std::size_t best = 0;
        for (std::size_t k = 1; k < 3; ++k)
            if (sinusRecheck[k] > sinusRecheck[best])
                best = k;
        return candidates[best];
    }
    return label;
}

namespace {

// Predicts slice `h` with `model` into its part of `result` (a failed slice stays 0).
// Slices are whole VoxelBits words apart (65536 cells), so workers on different
// slices never write one word.
void predictSlice(SegmentationModel& model, std::span<const float> buffer, int slices, int h,
                  const std::optional<std::vector<std::uint8_t>>& outsideMask, std::vector<float>& input,
                  SlicePrediction& result, bool spreadCells)
{
    // The middle channel is the slice itself, and at the ends the edge slice stands in for its
    // missing neighbour: with 10 slices, slice 0 uses 0, 0, 1 and slice 9 uses 8, 9, 9.
    const int sources[3] = {std::max(h - 1, 0), h, std::min(h + 1, slices - 1)};
    for (std::size_t c = 0; c < 3; ++c)
        std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(sources[c]) * kCells), kCells,
                    input.begin() + static_cast<std::ptrdiff_t>(c * kCells));
    // The scores are views into the model's storage, so they must be used up before this model
    // predicts again; each worker does so within this call.
    const std::optional<SegmentationScores> predicted = model.predict(input);
    // The chunks below index by class and cell without further checks, so the sizes have to be
    // exact.
    if (!predicted || predicted->probs.size() != SegmentationModel::kClasses * kCells ||
        predicted->parts.size() != SegmentationModel::kParts * kCells)
        return;
    const SegmentationScores& scores = *predicted;
    const std::size_t base = static_cast<std::size_t>(h) * kCells;
    // In pieces of whole VoxelBits words, so no two threads set bits of one word.
    const auto labelChunk = [&](std::size_t chunk) {
        const std::size_t first = chunk * kCellChunk;
        std::array<std::uint8_t, kCellChunk> labels;
        std::array<std::uint8_t, kCellChunk> parts;
        argmaxChannels(scores.probs, SegmentationModel::kClasses, first, labels);
        argmaxChannels(scores.parts, SegmentationModel::kParts, first, parts);
        for (std::size_t n = 0; n < kCellChunk; ++n) {
            const std::size_t cell = first + n;
            // Outside cells are forced to label 0 and part 0, which `combineClassAndPart` returns
            // as 0, so no map bit is set for them either.
            const bool outside = outsideMask && (*outsideMask)[cell];
            const std::uint8_t part = outside ? 0 : parts[n];
            const std::array<float, 3> recheck{scores.probs[cell], scores.probs[2 * kCells + cell],
                                               scores.probs[7 * kCells + cell]};
            const std::uint8_t label = combineClassAndPart(outside ? 0 : labels[n], part, recheck);
            // Part 3 yields label 0, so this bit is what separates the nose from background. A
            // tooth or canal cell that kept its own label is left out.
            if (part == 3 && label == 0)
                result.nose.set(base + cell);
            // The bit is set only where the final label equals the part's class, 2 for part 4 and
            // 0 for part 5, so kept teeth are not marked.
            if ((part == 4 || part == 5) && label == kPartClasses[part])
                result.palate.set(base + cell);
            // Tests the class before `pulpLabelMap` turns it into an ordinary tooth number in the
            // stored label.
            if (label >= 52 && label <= 83)
                result.pulp.set(base + cell);
            result.labels[base + cell] = pulpLabelMap()[label];
        }
    };
    if (spreadCells) {
        core::parallelFor(0, kCells / kCellChunk, labelChunk);
    } else {
        for (std::size_t chunk = 0; chunk < kCells / kCellChunk; ++chunk)
            labelChunk(chunk);
    }
}

} // namespace

// Predicts the listed slices and leaves the rest of the full-size grid unset, so positions are the
// same for a probe and a full run. Returns nothing without a model, on cancellation or when a
// worker throws; a single failed prediction only leaves its slice empty. The models must be
// distinct, since each is used by its own thread.
std::optional<SlicePrediction> predictSlices(std::span<SegmentationModel* const> models, std::span<const float> buffer,
                                             int slices, std::span<const int> sliceNumbers,
                                             const std::optional<std::vector<std::uint8_t>>& outsideMask,
                                             const volume::VolumeWorkCancellation* cancellation)
{
    const std::size_t total = kCells * static_cast<std::size_t>(std::max(slices, 0));
    SlicePrediction result{{}, VoxelBits(total), VoxelBits(total), VoxelBits(total)};
    core::resizeLarge(result.labels, total);
    if (models.empty())
        return std::nullopt;
    // Each `fetch_add` hands out a position once, so no two workers take the same list entry.
    // Relaxed order is enough because the results are read only after the threads have been
    // joined.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    // Takes the next slice until none is left or the run is cancelled.
    const auto work = [&](SegmentationModel& model, bool spreadCells) {
        std::vector<float> input(3 * kCells);
        while (!stopped.load(std::memory_order_relaxed)) {
            // Checked once per slice, so a cancelled run still finishes the predictions already
            // under way.
            if (cancelled(cancellation)) {
                stopped = true;
                return;
            }
            const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= sliceNumbers.size())
                return;
            const int h = sliceNumbers[k];
            if (h >= 0 && h < slices && buffer.size() >= total)
                predictSlice(model, buffer, slices, h, outsideMask, input, result, spreadCells);
        }
    };
    if (models.size() == 1) {
        // One network: its slice's cells are labelled on all processors.
        work(*models.front(), true);
    } else {
        // One plain thread per network, which runs that network's layers itself: the
        // network runtime spreads only one network's layers at a time over the pool it
        // shares with us, so workers that were pool tasks would wait on each other.
        // A slice's result depends on that slice alone, so the output is the same
        // whichever worker predicts it.
        std::vector<std::jthread> workers;
        workers.reserve(models.size());
        for (SegmentationModel* model : models)
            workers.emplace_back([&work, &stopped, model] {
                // An exception that leaves a thread's function ends the whole program, so it is
                // turned into the `stopped` flag, which also makes the other workers finish early.
                try {
                    work(*model, false);
                } catch (...) {
                    stopped = true; // out of memory in a worker: the run fails as a whole
                }
            });
        // Destroying a jthread joins it, so after this line no worker still writes to `result` or
        // reads the captured locals.
        workers.clear();
    }
    if (stopped || cancelled(cancellation))
        return std::nullopt;
    return result;
}

std::optional<SlicePrediction> predictSlices(SegmentationModel& model, std::span<const float> buffer, int slices,
                                             std::span<const int> sliceNumbers,
                                             const std::optional<std::vector<std::uint8_t>>& outsideMask,
                                             const volume::VolumeWorkCancellation* cancellation)
{
    SegmentationModel* const one[] = {&model};
    return predictSlices(one, buffer, slices, sliceNumbers, outsideMask, cancellation);
}

// Expects labels predicted with the default field, whose window spans the whole slice, because it
// converts window cells straight to millimetres. Medians are taken per axis, so a few stray tooth
// cells hardly move the centre.
std::optional<std::array<double, 3>> findTeethCentre(std::span<const std::uint8_t> labels,
                                                     std::span<const int> probeSlices, int slices,
                                                     const std::array<double, 3>& extentsMM)
{
    std::vector<int> columns;
    std::vector<int> rows;
    std::vector<int> sliceNumbers;
    for (const int h : probeSlices) {
        const std::size_t base = static_cast<std::size_t>(h) * kCells;
        if (h < 0 || base + kCells > labels.size())
            continue;
        for (std::size_t cell = 0; cell < kCells; ++cell) {
            const std::uint8_t label = labels[base + cell];
            if (label < 11 || label > 48)
                continue;
            columns.push_back(static_cast<int>(cell % kSide));
            rows.push_back(static_cast<int>(cell / kSide));
            sliceNumbers.push_back(h);
        }
    }
    // Fewer than 200 tooth cells are taken as no teeth found; this also keeps the medians below
    // from running on empty lists.
    if (columns.size() < 200)
        return std::nullopt;
    // Takes the element at index size / 2, the upper of the two middle ones for an even count. It
    // reorders its input, so the three lists no longer correspond afterwards.
    const auto upperMedian = [](std::vector<int>& values) {
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        return static_cast<double>(*middle);
    };
    // The half step moves from a cell's index to its centre: median column 127 on 160 mm gives
    // 127.5 / 256 x 160 = 79.7 mm.
    return std::array<double, 3>{(upperMedian(columns) + 0.5) / kSide * extentsMM[0],
                                 (upperMedian(rows) + 0.5) / kSide * extentsMM[1],
                                 (upperMedian(sliceNumbers) + 0.5) / slices * extentsMM[2]};
}

// Decides each flip from the sign information in the matrix diagonal. If one axis has no clear
// answer, the flips already found are dropped too and the volume stays as stored.
SegmentationTurn turnFromTags(const volume::Volume& volume)
{
    std::array<bool, 3> flips{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const double diagonal = volume::Mat3::component(volume.voxelToLPS.column(axis), axis);
        const std::optional<bool> flip = SegmentationTurn::axisFlip(diagonal);
        if (!flip)
            return {false, false, false, SegmentationTurn::Source::asStored};
        flips[axis] = *flip;
    }
    return {flips[0], flips[1], flips[2], SegmentationTurn::Source::tags};
}

// Compares mean positions of labelled cells in a probe. Upper-jaw cells are expected at higher
// slices and molars at higher rows than incisors; a clear reversal sets the flip. The X flip is
// left at its default, as these means say nothing about left and right.
SegmentationTurn turnFromAnatomy(std::span<const std::uint8_t> labels, std::span<const int> probeSlices)
{
    std::int64_t upper = 0, lower = 0, incisors = 0, molars = 0;
    double upperSlices = 0, lowerSlices = 0, incisorRows = 0, molarRows = 0;
    for (const int h : probeSlices) {
        const std::size_t base = static_cast<std::size_t>(h) * kCells;
        if (h < 0 || base + kCells > labels.size())
            continue;
        for (std::size_t cell = 0; cell < kCells; ++cell) {
            const int label = labels[base + cell];
            const auto row = static_cast<double>(cell / kSide);
            if (label == 2 || (label >= 11 && label <= 28)) {
                ++upper;
                upperSlices += h;
            } else if (label == 1 || (label >= 31 && label <= 48)) {
                ++lower;
                lowerSlices += h;
            }
            if (label == 11 || label == 21 || label == 31 || label == 41) {
                ++incisors;
                incisorRows += row;
            } else if (label == 16 || label == 26 || label == 36 || label == 46) {
                ++molars;
                molarRows += row;
            }
        }
    }
    // These minimum counts also guard the divisions below, which are skipped by `&&` when a group
    // is too small or empty.
    const bool zDecidable = upper > 2000 && lower > 2000;
    const bool yDecidable = incisors > 200 && molars > 200;
    SegmentationTurn turn;
    // Upper cells at mean slice 40 and lower ones at 70 differ by -30, below -15, and give a flip.
    // Differences closer to zero keep the stored order.
    turn.flipZ = zDecidable && upperSlices / static_cast<double>(upper) - lowerSlices / static_cast<double>(lower) < -15.0;
    turn.flipY = yDecidable && molarRows / static_cast<double>(molars) - incisorRows / static_cast<double>(incisors) < -10.0;
    // The source is the anatomy even when the decision was not to flip; `asStored` means that
    // neither axis could be judged.
    turn.source = zDecidable || yDecidable ? SegmentationTurn::Source::anatomy : SegmentationTurn::Source::asStored;
    return turn;
}

// Reorders the buffer in place and leaves it untouched if it is too short. Applying the same turn
// twice restores the stored order, so it must run once per resampled buffer.
void applyTurn(std::span<float> buffer, int slices, const SegmentationTurn& turn)
{
    const auto count = static_cast<std::size_t>(std::max(slices, 0));
    if (buffer.size() < count * kCells)
        return;
    // Swaps slices pairwise from both ends; with an odd count the middle one stays. This runs
    // before the parallel part, as it touches two slices at a time.
    if (turn.flipZ)
        for (std::size_t s = 0; s < count / 2; ++s)
            std::swap_ranges(buffer.begin() + static_cast<std::ptrdiff_t>(s * kCells),
                             buffer.begin() + static_cast<std::ptrdiff_t>((s + 1) * kCells),
                             buffer.begin() + static_cast<std::ptrdiff_t>((count - 1 - s) * kCells));
    if (!turn.flipX && !turn.flipY)
        return;
    core::parallelFor(0, count, [&](std::size_t s) {
        float* slice = buffer.data() + s * kCells;
        if (turn.flipY)
            for (std::size_t j = 0; j < kSide / 2; ++j)
                std::swap_ranges(slice + j * kSide, slice + (j + 1) * kSide, slice + (kSide - 1 - j) * kSide);
        if (turn.flipX)
            for (std::size_t j = 0; j < kSide; ++j)
                std::reverse(slice + j * kSide, slice + (j + 1) * kSide);
    });
}

// Flags window cells that fall outside the mask, or returns nothing when the window lies fully
// inside. The field is in stored coordinates, so `turn` must describe the buffer's present order:
// a default turn before `applyTurn`, the real one after it.
std::optional<std::vector<std::uint8_t>> outsideCellMask(const SegmentationField& field, const SegmentationTurn& turn)
{
    if (field.originX >= 0 && field.originY >= 0 && field.maskWidth >= field.originX + kSide &&
        field.maskHeight >= field.originY + kSide)
        return std::nullopt;
    std::vector<std::uint8_t> mask(kCells, 0);
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            // In a flipped window, cell i shows stored window cell 255 - i. With origin -28 and
            // 200 mask cells, cells 0 to 27 and 228 to 255 are outside.
            const int x = field.originX + (turn.flipX ? kSide - 1 - i : i);
            const int y = field.originY + (turn.flipY ? kSide - 1 - j : j);
            if (x < 0 || x >= field.maskWidth || y < 0 || y >= field.maskHeight)
                mask[static_cast<std::size_t>(j * kSide + i)] = 1;
        }
    return mask;
}

std::optional<SegmentationResult> segmentAnatomy(const volume::Volume& volume, SegmentationModel& model,
                                                 const volume::VolumeWorkCancellation* cancellation)
{
    SegmentationModel* const one[] = {&model};
    return segmentAnatomy(volume, one, cancellation);
}

namespace {

/// The prediction of the network's slices on the stored slices of the turned grid.
void bringToStoredSlices(SlicePrediction& predicted, SegmentationField& field, const SliceResampling& zSlices,
                         bool flipZ)
{
    predicted.labels = zSlices.labelsToStoredSlices(predicted.labels, flipZ);
    predicted.pulp = zSlices.bitsToStoredSlices(predicted.pulp, flipZ);
    predicted.nose = zSlices.bitsToStoredSlices(predicted.nose, flipZ);
    predicted.palate = zSlices.bitsToStoredSlices(predicted.palate, flipZ);
    std::tie(field.sliceBegin, field.sliceEnd) = zSlices.storedRange(field.sliceBegin, field.sliceEnd);
}

} // namespace

std::optional<SegmentationResult> segmentAnatomy(const volume::Volume& volume,
                                                 std::span<SegmentationModel* const> models,
                                                 const volume::VolumeWorkCancellation* cancellation)
{
    if (volume.slices < 2 || volume.cols < 1 || volume.rows < 1)
        return std::nullopt;
    LapClock clock;
    // From here on `slices` are the network's; with resampling they differ from the stored ones.
    const SliceResampling zSlices = sliceResamplingOf(volume);
    const int slices = zSlices.networkSlices;
    // The height comes from the network's step and slice count, so the field chosen from it is in
    // network slices.
    const std::array<double, 3> extents{volume.voxelSpacing.x * volume.cols, volume.voxelSpacing.y * volume.rows,
                                        zSlices.networkStepMM(volume.voxelSpacing.z) * slices};
    SegmentationField field = SegmentationField::defaultField(slices);
    std::vector<float> buffer;
    SegmentationTurn turn = turnFromTags(volume);
    // Without reliable pixel spacing the extents cannot be compared with millimetre limits, so the
    // default field stays.
    if (volume.hasReliablePixelSpacing) {
        if (std::max({extents[0], extents[1], extents[2]}) <= 140.0) {
            field = chooseTurnedSegmentationField(extents, slices, std::nullopt, turn);
        } else {
            // This probe runs on the default field in stored order, which is what
            // `findTeethCentre` assumes; `chooseTurnedSegmentationField` then mirrors the centre
            // itself.
            resampleForSegmentation(volume, field, buffer, {}, zSlices);
            const std::vector<int> probe = probeSlices(4, slices - 4);
            const auto predicted = predictSlices(models, buffer, slices, probe, std::nullopt, cancellation);
            if (!predicted)
                return std::nullopt;
            field = chooseTurnedSegmentationField(extents, slices,
                                                  findTeethCentre(predicted->labels, probe, slices, extents), turn);
        }
    }
    // The probe's buffer is reused only if it already matches: same field and no in-plane flip. A
    // Z flip alone does not matter, since it changes the order of slices but not the voxels
    // sampled.
    if (buffer.empty() || field != SegmentationField::defaultField(slices) || turn.flipX || turn.flipY)
        resampleForSegmentation(volume, field, buffer, turn, zSlices);
    clock.lap("окно");

    // Without orientation data the turn is found by probing the chosen window. The buffer has not
    // been turned yet, hence the mask with a default turn.
    if (!volume.hasOrientation) {
        const std::vector<int> probe = probeSlices(field.sliceBegin + 4, field.sliceEnd - 4);
        const auto predicted = predictSlices(models, buffer, slices, probe, outsideCellMask(field, SegmentationTurn{}),
                                             cancellation);
        if (!predicted)
            return std::nullopt;
        turn = turnFromAnatomy(predicted->labels, probe);
    }
    clock.lap("проба");

    // From here the buffer is in turned order, and both the slice list and the outside mask have
    // to follow.
    applyTurn(buffer, slices, turn);
    std::vector<int> sliceList;
    // The field's range is in stored numbering, so a Z flip converts each number: with 100 slices,
    // 10 to 89 become 89 down to 10.
    for (int s = field.sliceBegin; s < field.sliceEnd; ++s)
        sliceList.push_back(turn.flipZ ? slices - 1 - s : s);
    auto predicted = predictSlices(models, buffer, slices, sliceList, outsideCellMask(field, turn), cancellation);
    if (!predicted)
        return std::nullopt;
    clock.lap("модель");
    if (zSlices.resamples()) {
        // The numbering, the canals and the maps work on the stored slices; the numbering's
        // lengths are in mm and it reads the stored window's density.
        std::vector<float>().swap(buffer);
        bringToStoredSlices(*predicted, field, zSlices, turn.flipZ);
        // The renumbering needs densities on the same grid as the labels, so the window is sampled
        // again without slice resampling and turned in the same way.
        resampleForSegmentation(volume, field, buffer, turn);
        applyTurn(buffer, volume.slices, turn);
    }
    const double storedExtentZ = zSlices.resamples() ? volume.voxelSpacing.z * volume.slices : extents[2];
    // Passes the cell size in mm: a 128 mm axis on 256 mask cells gives 0.5. The division uses the
    // mask's size, not the window's, because a crop shows only part of the mask.
    renumberTeeth(predicted->labels, volume.slices,
                  {extents[0] / field.maskWidth, extents[1] / field.maskHeight, storedExtentZ / volume.slices}, buffer);
    clock.lap("номера");
    if (zSlices.resamples())
        anatomyLog("[Seg] срезы: " + std::to_string(zSlices.storedSlices) + " -> " + std::to_string(slices));
    anatomyLog("[Seg] время: " + clock.joined());
    return SegmentationResult{std::move(predicted->labels), turn, field, std::move(predicted->pulp),
                              std::move(predicted->nose), std::move(predicted->palate)};
}

// The lower of the processor and memory limits decides: 6 available threads at the medium tier
// give 4 workers, and the result stays within 1 to 8.
int segmentationWorkers()
{
    // Each network keeps its own layers' outputs (tens of megabytes), so machines
    // with little memory run fewer at once.
    const platform::MemoryTier::Level tier = platform::MemoryTier::current();
    const int byMemory = tier == platform::MemoryTier::low ? 2 : tier == platform::MemoryTier::medium ? 4 : 8;
    return std::clamp(std::min(tbb::this_task_arena::max_concurrency(), byMemory), 1, 8);
}

// The first network is loaded alone, so a model that cannot load ends the attempt after one try.
// The others load in parallel, and those that fail are removed, so the result may hold fewer than
// `count`.
std::vector<std::unique_ptr<SegmentationModel>> loadSegmentationNetworks(const std::filesystem::path& modelFile,
                                                                         int count)
{
    std::vector<std::unique_ptr<SegmentationModel>> networks;
    networks.push_back(loadOnnxSegmentationModel(modelFile));
    if (!networks.front())
        return {};
    networks.resize(static_cast<std::size_t>(std::max(count, 1)));
    core::parallelFor(1, networks.size(), [&](std::size_t k) { networks[k] = loadOnnxSegmentationModel(modelFile); });
    std::erase(networks, nullptr);
    return networks;
}

// Checks the file and the volume's size before loading, as loading several networks is the costly
// step.
std::optional<SegmentationResult> segmentAnatomy(const volume::Volume& volume, const std::filesystem::path& modelFile,
                                                 const volume::VolumeWorkCancellation* cancellation)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(modelFile, error)) {
        anatomyLog("[Seg] quorSeg.onnx нет среди ресурсов — добавь модель в resources/models");
        return std::nullopt;
    }
    if (volume.slices < 2 || volume.cols < 1 || volume.rows < 1)
        return std::nullopt;
    const auto networks = loadSegmentationNetworks(modelFile, segmentationWorkers());
    if (networks.empty())
        return std::nullopt;
    // These pointers do not own the models; `networks` does and outlives the call below.
    std::vector<SegmentationModel*> models;
    for (const auto& network : networks)
        models.push_back(network.get());
    return segmentAnatomy(volume, models, cancellation);
}

} // namespace quor::anatomy
