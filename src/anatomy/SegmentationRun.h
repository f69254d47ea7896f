// SPDX-License-Identifier: LicenseRef-Quor
// Runs the segmentation network over a CBCT volume and turns its scores into labels.
#pragma once

#include "anatomy/SegmentationResult.h"
#include "anatomy/SliceResampling.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quor::volume {
struct Volume;
class VolumeWorkCancellation;
} // namespace quor::volume

namespace quor::anatomy {

class SegmentationModel;

/// Segments one volume with the model file (normally `defaultSegmentationModelPath`).
/// Nothing when the file is missing (one anatomy log line), does not load, the
/// volume has fewer than 2 slices or no columns or rows, or `cancellation` is set
/// (it is read between slices). Slices farther apart (or closer) than the pixels are
/// read by the network through `SliceResampling`; the result lies on the stored slices.
/// Synchronous and long-running; any thread.
std::optional<SegmentationResult> segmentAnatomy(const volume::Volume& volume, const std::filesystem::path& modelFile,
                                                 const volume::VolumeWorkCancellation* cancellation = nullptr);

/// The same run with a model already loaded.
std::optional<SegmentationResult> segmentAnatomy(const volume::Volume& volume, SegmentationModel& model,
                                                 const volume::VolumeWorkCancellation* cancellation = nullptr);

/// The same run with one or more loaded instances of one model, each used by one
/// worker at a time (slices are spread over them); the result is the same for any
/// number of instances.
std::optional<SegmentationResult> segmentAnatomy(const volume::Volume& volume,
                                                 std::span<SegmentationModel* const> models,
                                                 const volume::VolumeWorkCancellation* cancellation = nullptr);

/// How many instances of the network a run uses: one per processor, at most 8,
/// at most 4 on a machine of medium memory and 2 on one of little.
int segmentationWorkers();

/// `count` instances of the model file (fewer when later loads fail); none when
/// the first does not load.
std::vector<std::unique_ptr<SegmentationModel>> loadSegmentationNetworks(const std::filesystem::path& modelFile,
                                                                         int count);

// The steps of the run, public for tests.

/// Cells and origin of one in-plane axis fitted whole into the window: n =
/// extent / cell rounded half away from zero, within 1...256, origin
/// -floor((256 - n) / 2).
std::pair<int, int> fitAxisToWindow(double extentMM, double cellMM);

/// Cells and origin of one axis of a large field: 0.5 mm cells; above 140 mm a
/// 128 mm window around `centreMM`, kept inside the image.
std::pair<int, int> cropAxisAroundCentre(double extentMM, double centreMM);

/// The field for a volume with reliable spacing and, for a large field of view,
/// the teeth centre found by the probe (mm from the first voxel corner).
SegmentationField chooseSegmentationField(const std::array<double, 3>& extentsMM, int slices,
                                          const std::optional<std::array<double, 3>>& teethCentreMM);

/// The field of a volume the tags turn by `turn`, in stored columns and rows: chosen as
/// for the turned volume (the teeth centre mirrored along flipped x and y), then its
/// origins mirrored back, so that after the turn the network sees the window an
/// as-stored volume of the same anatomy gives, one cell for one cell (an odd number of
/// outside cells would otherwise shift the mirrored anatomy by one cell). The slice
/// range is that of the stored slices.
SegmentationField chooseTurnedSegmentationField(const std::array<double, 3>& extentsMM, int slices,
                                                const std::optional<std::array<double, 3>>& teethCentreMM,
                                                const SegmentationTurn& turn);

/// The source column (or row) of every window column (or row); nothing for outside cells.
/// `mirrored` picks the mirror of the voxels the turned axis would give (mask cell d
/// reads voxels - 1 - source(maskCells - 1 - d)), so a cell that falls on a voxel
/// boundary reads the same anatomy whichever way the axis is stored.
std::vector<std::optional<int>> windowSourceIndices(int origin, int maskCells, int voxels, bool mirrored = false);

/// 65536 floats per slice of the volume: HU of the window's source voxels mapped
/// to 0...1 (0 at or below -1000 HU, (min(HU, 2500) + 1000) / 3500 above),
/// outside cells 0. Slices without a rescale transform use the volume's.
std::vector<float> resampleForSegmentation(const volume::Volume& volume, const SegmentationField& field);
/// The same into `buffer`, whose storage is kept when it is large enough (fresh
/// pages of a volume-sized buffer are dear).
/// With `turn`, columns and rows its x and y flips will mirror are read mirrored.
void resampleForSegmentation(const volume::Volume& volume, const SegmentationField& field, std::vector<float>& buffer,
                             const SegmentationTurn& turn = {});

/// The same for the network's slices of `zSlices`: each made from the windows of the
/// stored slices around it by its blend.
void resampleForSegmentation(const volume::Volume& volume, const SegmentationField& field, std::vector<float>& buffer,
                             const SegmentationTurn& turn, const SliceResampling& zSlices);

/// Labels and flag bits of predicted slices (65536 per slice of the buffer).
struct SlicePrediction {
    std::vector<std::uint8_t> labels;
    VoxelBits pulp;
    VoxelBits nose;
    VoxelBits palate;
};

/// Predicts the listed slices of `buffer` (slice H from slices H - 1, H, H + 1,
/// clamped), takes the highest score of each cell (ties to the lower channel),
/// clears outside cells, combines classes with parts, sets the bits and maps
/// pulp classes to their teeth. A failed slice stays 0. Nothing when cancelled.
/// Slices run in parallel, one worker per model instance.
std::optional<SlicePrediction> predictSlices(std::span<SegmentationModel* const> models, std::span<const float> buffer,
                                             int slices, std::span<const int> sliceNumbers,
                                             const std::optional<std::vector<std::uint8_t>>& outsideMask,
                                             const volume::VolumeWorkCancellation* cancellation);
/// The same with one model.
std::optional<SlicePrediction> predictSlices(SegmentationModel& model, std::span<const float> buffer, int slices,
                                             std::span<const int> sliceNumbers,
                                             const std::optional<std::vector<std::uint8_t>>& outsideMask,
                                             const volume::VolumeWorkCancellation* cancellation);

/// Combines a cell's class with its part: returns the final label before the pulp
/// remap. `probs` gives the cell's scores of channels 0, 2 and 7.
std::uint8_t combineClassAndPart(std::uint8_t label, std::uint8_t part, const std::array<float, 3>& sinusRecheck);

/// The teeth centre of the large-field probe: the upper medians of the columns,
/// rows and slices of its tooth cells, in mm; nothing with fewer than 200.
std::optional<std::array<double, 3>> findTeethCentre(std::span<const std::uint8_t> labels,
                                                     std::span<const int> probeSlices, int slices,
                                                     const std::array<double, 3>& extentsMM);

/// The turn from the volume's orientation tags.
SegmentationTurn turnFromTags(const volume::Volume& volume);

/// The turn from the labels of unflipped probe slices.
SegmentationTurn turnFromAnatomy(std::span<const std::uint8_t> labels, std::span<const int> probeSlices);

/// Mirrors the resampled buffer in place by the turn.
void applyTurn(std::span<float> buffer, int slices, const SegmentationTurn& turn);

/// Outside flags (1) of the turned window; nothing when the window lies wholly in the mask.
std::optional<std::vector<std::uint8_t>> outsideCellMask(const SegmentationField& field, const SegmentationTurn& turn);

/// The FDI order of the 32 pulp classes 52...83.
const std::array<std::uint8_t, 32>& pulpToothOrder();
/// 256 entries: pulp class 52 + k becomes pulpToothOrder()[k], other values stay.
const std::array<std::uint8_t, 256>& pulpLabelMap();

} // namespace quor::anatomy
