// SPDX-License-Identifier: LicenseRef-Quor
// The slices the segmentation network reads when a study's slices lie farther apart
// (or closer) than its pixels.
#pragma once

#include "anatomy/VoxelBits.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace quor::volume {
struct Volume;
}

namespace quor::anatomy {

/// The network learnt on voxels as tall as they are wide: its three input slices lie one
/// pixel apart. Many exports keep every second or third slice (0.25 mm pixels, 0.5 mm
/// slices), and three stored slices then span two or three times the height the network
/// knows, which moves its tooth classes. So the window's slices are interpolated along z
/// to the pixel spacing for the network and its labels brought back to the stored
/// slices, each taking the labels of the network slice at its own height.
/// The network slices run from the first stored slice to the last, evenly: network slice
/// k lies at stored position k (S - 1) / (N - 1), so at a whole ratio every stored slice
/// is one of them and takes its labels unchanged.
/// A plain value; `storedSlices == networkSlices` reads the stored slices as they are.
struct SliceResampling {
    int storedSlices = 0;
    int networkSlices = 0;

    bool operator==(const SliceResampling&) const = default;

    /// Whether the network reads other slices than the stored ones.
    bool resamples() const { return networkSlices != storedSlices; }
    /// The stored slices as they are.
    static SliceResampling none(int slices) { return {slices, slices}; }

    /// The stored (fractional) slice position of network slice `k`.
    double storedPosition(int k) const;
    /// The network slice nearest stored slice `s`.
    int networkSliceOf(int s) const;
    /// The network slice whose labels turned stored slice `u` takes; with `flipped`
    /// (the turn reverses the slices) both orders run downwards.
    int sourceOfStored(int u, bool flipped) const;
    /// The millimetres between network slices.
    double networkStepMM(double storedStepMM) const;
    /// The stored slices [first, end) whose network slices lie in [begin, end).
    std::pair<int, int> storedRange(int begin, int end) const;

    /// How network slice `k` is made from the stored slices: `lowerWeight` times stored
    /// slice `below` plus `upperWeight` times the next (linear; both weights come straight
    /// from whole numbers, so a series stored head down gives the same slices bit for
    /// bit). At a stored position the upper weight is 0 and the slice is that one.
    struct Blend {
        int below = 0;
        float lowerWeight = 1.0F;
        float upperWeight = 0.0F;
        bool operator==(const Blend&) const = default;
    };
    Blend blendOf(int k) const;
    /// Labels (65536 per slice) of the network's slices brought to the stored slices.
    std::vector<std::uint8_t> labelsToStoredSlices(std::span<const std::uint8_t> network, bool flipped) const;
    /// The same for flag bits.
    VoxelBits bitsToStoredSlices(const VoxelBits& network, bool flipped) const;
};

/// Slices whose step differs from the pixel spacing by at most this share are read as stored.
inline constexpr double kSliceStepMargin = 0.1;
/// The most network slices a resampling makes (256 KB each) unless the study stores more.
inline constexpr int kMostNetworkSlices = 2048;

/// The resampling for `slices` stored slices `sliceStepMM` apart and pixels of
/// `pixelMM`: none when the step is within `kSliceStepMargin` of the pixel or either
/// is not positive; for steps of 1.5 pixels and more, the step's pixels rounded network
/// slices per stored step (every stored slice one of them: 0.5 mm slices of 0.2 mm
/// pixels read at 0.167 mm, not 0.2); otherwise the number of network slices puts them
/// as close to one pixel apart as the stored range allows.
SliceResampling chooseSliceResampling(double sliceStepMM, double pixelMM, int slices);
/// The slices the network reads for `volume`: the stored ones unless the slice step of a
/// volume of known geometry differs from its pixels.
SliceResampling sliceResamplingOf(const volume::Volume& volume);

} // namespace quor::anatomy
