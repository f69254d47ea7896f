// SPDX-License-Identifier: LicenseRef-Quor
// Keeps the detail of the read-out band where the band's own samples read out like
// the rows around it.
#pragma once

#include <cstdint>
#include <span>

namespace quor::sensor {

/// The network rebuilds the seven band rows 204…210 from the rows around them, which
/// loses the detail finer than the band (trabeculae, canal and enamel edges) that the
/// band's own samples still hold when only their level, their columns' gains or their row
/// went wrong. A band read out one row off is put back where its charge belongs; the
/// read-out is then kept, as read when it steps like the rows around it, else with each
/// column brought to the gain the sound rows beside the band show; a band that reads out
/// dark or noisier than its neighbours keeps the network's rows. Defective rows beside
/// the band (listed, mostly repaired, or found by the stripe detector) are passed over
/// for the next sound row. Pure.
namespace PexamorBandReadout {

/// How many times the typical step between neighbouring rows outside the band the
/// read-out may step from row to row and still be kept as read (chosen on generated
/// frames, resources/models/MODEL_CAI.md). Below 0 the read-out is never kept.
inline constexpr float kStepTolerance = 1.5f;
/// How many times that step the read-out's own rows may step from each other before the
/// band counts as noisy and keeps the network's rows (chosen likewise).
inline constexpr float kNoiseTolerance = 2.0f;
/// Half the window of columns over which a column's read-out gain is measured (chosen likewise).
inline constexpr int kGainRadius = 4;

/// `merged`: the 423 × 288 frame after the network's rows were merged in; `readOut`:
/// the band rows' calibrated values before the merge (7 × 288); `mask`: the frame's
/// repair mask, whose samples always keep the network's value. Replaces the band rows
/// of `merged` by the (re-gained) read-out and returns true when the read-out passes.
/// `gains`: the calibration's gains of the whole frame, which turn a read-out put back
/// by a row into the raw counts it was read as and back into calibrated values.
/// `defectiveRows`: the calibration's list of defective rows.
bool keep(std::span<float> merged, std::span<const float> readOut, std::span<const std::uint8_t> mask,
          std::span<const float> gains, std::span<const int> defectiveRows, float stepTolerance = kStepTolerance);

} // namespace PexamorBandReadout

} // namespace quor::sensor
