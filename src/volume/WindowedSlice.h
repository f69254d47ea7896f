// SPDX-License-Identifier: LicenseRef-Quor
// A single-layer slice sampled and windowed in one pass on the CPU.
#pragma once

#include "core/Vec3.h"
#include "volume/SliceRenderer.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace quor::volume {

struct Volume;

/// The pixels of a slice in fractional voxel coordinates: pixel (row, c) lies at
/// origin + row * rowStep, then c times + columnStep, as in `Volume::obliqueSlabRow`.
struct SliceGrid {
    core::Vec3 origin;
    core::Vec3 rowStep;
    core::Vec3 columnStep;
    int width = 0;
    int height = 0;
};

/// Writes the window/level (the volume's rescale and MONOCHROME1 flag) of the one-layer
/// slice `grid` without a fill: byte for byte `SliceRenderer::renderSlice` over
/// `Volume::obliqueSlabRow(row, width, 1, nullopt, ...)` of every row, outside samples
/// 0. Row r goes to out[r * bytesPerRow], width bytes. Rows run in parallel.
///
/// A slice whose column and row steps each run along one voxel axis (a plane whose
/// normal is a volume axis) reads its eight neighbours from per-column and per-row
/// tables and skips the neighbours a zero fraction leaves out (a plane on a voxel
/// plane interpolates in 2-D within one slice); every other slice samples as the
/// general path does. Both give the same bytes.
///
/// False, writing nothing, for an inconsistent volume, a grid without pixels, a window
/// whose width is not positive or an output too small for the rows.
bool renderWindowedSlice(const Volume& volume, const SliceGrid& grid, const SliceRenderer::Window& window,
                         std::span<std::uint8_t> out, std::size_t bytesPerRow);

} // namespace quor::volume
