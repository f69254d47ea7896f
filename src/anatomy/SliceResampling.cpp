// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/SliceResampling.h"

#include "anatomy/SegmentationModel.h"
#include "core/LargeVector.h"
#include "core/Parallel.h"
#include "volume/Volume.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quor::anatomy {
namespace {

// Chooses how many evenly spaced slices the network reads for a study and maps between those and
// the stored ones. The choice fixes both counts; every mapping is then derived from them alone,
// with both end slices coinciding. On the way in, each network slice is a blend of stored
// neighbours; on the way out, each stored slice copies labels or bits from its nearest network
// slice, so labels are never blended.
constexpr std::size_t kSliceCells = SegmentationModel::kCells;
// Each slice fills whole 64-bit words, which lets flag bits be copied slice by slice without
// shifting.
constexpr std::size_t kSliceWords = kSliceCells / 64;

} // namespace

double SliceResampling::storedPosition(int k) const
{
    if (networkSlices < 2)
        return 0.0;
    return static_cast<double>(k) * (storedSlices - 1) / (networkSlices - 1);
}

int SliceResampling::networkSliceOf(int s) const
{
    if (storedSlices < 2)
        return 0;
    // Whole numbers, so that a stored slice at a network slice's height finds it exactly.
    const std::int64_t span = storedSlices - 1;
    // Adding `span` before dividing by twice the span rounds to nearest, halves upwards. With 5
    // stored and 9 network slices, s = 3 gives (48 + 4) / 8 = 6.
    const std::int64_t k = (2 * static_cast<std::int64_t>(s) * (networkSlices - 1) + span) / (2 * span);
    return static_cast<int>(std::clamp<std::int64_t>(k, 0, networkSlices - 1));
}

int SliceResampling::sourceOfStored(int u, bool flipped) const
{
    // Counting from the other end also mirrors the rounding of halves. With 5 stored and 3 network
    // slices, slice 1 takes 1 unflipped but 2 - 2 = 0 flipped.
    return flipped ? networkSlices - 1 - networkSliceOf(storedSlices - 1 - u) : networkSliceOf(u);
}

double SliceResampling::networkStepMM(double storedStepMM) const
{
    if (!resamples() || networkSlices < 2)
        return storedStepMM;
    // The height between the first and last slice is kept: 100 slices 0.5 mm apart read as 199
    // give 0.25 mm.
    return storedStepMM * (storedSlices - 1) / (networkSlices - 1);
}

std::pair<int, int> SliceResampling::storedRange(int begin, int end) const
{
    // Both scans rely on `networkSliceOf` never decreasing; a range no stored slice maps into
    // gives first == last.
    int first = 0;
    while (first < storedSlices && networkSliceOf(first) < begin)
        ++first;
    int last = first;
    while (last < storedSlices && networkSliceOf(last) < end)
        ++last;
    return {first, last};
}

SliceResampling::Blend SliceResampling::blendOf(int k) const
{
    if (networkSlices < 2 || storedSlices < 2)
        return {};
    const std::int64_t steps = networkSlices - 1;
    const std::int64_t whole = static_cast<std::int64_t>(k) * (storedSlices - 1);
    const std::int64_t rest = whole % steps;
    const auto below = static_cast<int>(whole / steps);
    // Also taken by the last network slice, where `below` is the last stored slice and no next one
    // exists to read.
    if (rest == 0)
        return {below, 1.0F, 0.0F};
    // With 4 stored and 6 network slices, k = 1 gives slice 0 with weights 0.4 and 0.6, and its
    // mirror k = 4 gives slice 2 with 0.6 and 0.4.
    return {below, static_cast<float>(static_cast<double>(steps - rest) / static_cast<double>(steps)),
            static_cast<float>(static_cast<double>(rest) / static_cast<double>(steps))};
}

std::vector<std::uint8_t> SliceResampling::labelsToStoredSlices(std::span<const std::uint8_t> network,
                                                                bool flipped) const
{
    std::vector<std::uint8_t> stored;
    core::resizeLarge(stored, kSliceCells * static_cast<std::size_t>(std::max(storedSlices, 0)));
    core::parallelFor(0, static_cast<std::size_t>(std::max(storedSlices, 0)), [&](std::size_t u) {
        const auto source = static_cast<std::size_t>(sourceOfStored(static_cast<int>(u), flipped));
        // A source slice beyond the end of the input gives label 0. Each pass writes only its own
        // slice, so the passes can run in parallel.
        if ((source + 1) * kSliceCells <= network.size())
            std::copy_n(network.begin() + static_cast<std::ptrdiff_t>(source * kSliceCells), kSliceCells,
                        stored.begin() + static_cast<std::ptrdiff_t>(u * kSliceCells));
        else
            std::fill_n(stored.begin() + static_cast<std::ptrdiff_t>(u * kSliceCells), kSliceCells, std::uint8_t{0});
    });
    return stored;
}

VoxelBits SliceResampling::bitsToStoredSlices(const VoxelBits& network, bool flipped) const
{
    VoxelBits stored(kSliceCells * static_cast<std::size_t>(std::max(storedSlices, 0)));
    for (int u = 0; u < storedSlices; ++u) {
        const auto source = static_cast<std::size_t>(sourceOfStored(u, flipped));
        if ((source + 1) * kSliceWords <= network.words.size())
            std::copy_n(network.words.begin() + static_cast<std::ptrdiff_t>(source * kSliceWords), kSliceWords,
                        stored.words.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(u) * kSliceWords));
    }
    return stored;
}

SliceResampling chooseSliceResampling(double sliceStepMM, double pixelMM, int slices)
{
    // The negated comparisons also turn NaN away.
    if (slices < 2 || !(sliceStepMM > 0.0) || !(pixelMM > 0.0) || !std::isfinite(sliceStepMM) ||
        !std::isfinite(pixelMM) || std::abs(sliceStepMM / pixelMM - 1.0) <= kSliceStepMargin)
        return SliceResampling::none(slices);
    // Slices two or more pixels apart get a whole number of network slices per step, so
    // that every stored slice is one of them and takes the labels predicted on itself.
    const double ratio = sliceStepMM / pixelMM;
    const double perStep = ratio >= 1.5 ? std::round(ratio) : ratio;
    // One slice more than the steps between them: 100 slices at ratio 1.3 give round(128.7) + 1 =
    // 130.
    const double wanted = std::round((slices - 1) * perStep) + 1.0;
    const int most = std::max(slices, kMostNetworkSlices);
    // At least 2 keeps the divisor networkSlices - 1 above zero. When the upper limit cuts in, as
    // for 1500 slices at ratio 2 (2999 becomes 2048), stored slices no longer all coincide with
    // network slices.
    const int network = static_cast<int>(std::clamp(wanted, 2.0, static_cast<double>(most)));
    return {slices, network};
}

SliceResampling sliceResamplingOf(const volume::Volume& volume)
{
    if (!volume.hasReliablePixelSpacing || !volume.hasReliableSliceGeometry)
        return SliceResampling::none(volume.slices);
    // Where columns and rows differ in spacing, the finer one sets the target.
    return chooseSliceResampling(volume.voxelSpacing.z, std::min(volume.voxelSpacing.x, volume.voxelSpacing.y),
                                 volume.slices);
}

} // namespace quor::anatomy
