// SPDX-License-Identifier: LicenseRef-Quor
// Keeps the detail of the read-out band where the band's own samples read out like
// the rows around it.
#pragma once

#include <cstdint>
#include <span>

namespace quor::sensor {

/// The network rebuilds the seven band rows 204…210 from the rows around them, which
/// loses the detail finer than the band (trabeculae, canal and enamel edges) that the
/// band's own samples still hold when only their level or their row went wrong. A band
/// read out one row off is put back where its charge belongs; the read-out is then kept,
/// brought sample by sample to the network's level where needed; a band that reads out
/// dark, noisy or otherwise unlike its neighbours keeps the network's rows. Pure.
namespace PexamorBandReadout {

/// Half the window along a row over which the read-out's mean is matched to the network's.
inline constexpr int kLevelRadius = 15;
/// How many times the typical step between neighbouring rows outside the band the
/// re-levelled band may step from row to row and still be kept (chosen on generated
/// frames, resources/models/MODEL_CAI.md). Below 0 the read-out is never kept.
inline constexpr float kStepTolerance = 1.5f;

/// `merged`: the 423 × 288 frame after the network's rows were merged in; `readOut`:
/// the band rows' calibrated values before the merge (7 × 288); `mask`: the frame's
/// repair mask, whose samples always keep the network's value. Replaces the band rows
/// of `merged` by the re-levelled read-out and returns true when the read-out passes.
/// `gains`: the calibration's gains of the whole frame, which turn a read-out put back
/// by a row into the raw counts it was read as and back into calibrated values.
bool keep(std::span<float> merged, std::span<const float> readOut, std::span<const std::uint8_t> mask,
          std::span<const float> gains, float stepTolerance = kStepTolerance);

} // namespace PexamorBandReadout

} // namespace quor::sensor
