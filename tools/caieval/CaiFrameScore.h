// SPDX-License-Identifier: LicenseRef-Quor
// How far the program's processing of a generated sensor frame lies from its truth,
// with the correction network and without it.
#pragma once

#include "CaiFrameFile.h"

#include "sensor/PexamorFrameProcessing.h"

#include <expected>
#include <span>
#include <string>
#include <vector>

namespace quor::caieval {

/// Error of one processed frame over the samples the network decides (those the
/// calibration marks for repair and the read-out band), against the rounded truth.
struct CaiScore {
    double maeLog10 = 0.0;   ///< mean |log10(out + 1) - log10(truth + 1)|
    double rmseCounts = 0.0; ///< root mean square error in counts
    double psnr = 0.0;       ///< 20 log10(largest truth sample of the frame / rmseCounts), dB
    std::size_t samples = 0;
};

struct CaiFrameResult {
    CaiScore corrected;   ///< the program's processing with the network
    CaiScore uncorrected; ///< the same processing with the network's step left out
    CaiScore raw;         ///< the damaged frame times the gains, nothing repaired
    CaiScore correctedBand;   ///< `corrected` over the band rows alone
    CaiScore uncorrectedBand; ///< `uncorrected` over the band rows alone
};

/// The band rows alone.
std::vector<std::uint8_t> bandSamples();

/// The samples the network decides for this frame: the calibration's repair mask and
/// the band rows.
std::vector<std::uint8_t> decidedSamples(const CaiFrameFile& frame);

/// Scores the 846 x 576 output of the processing on the frame's own samples (the
/// enlargement keeps each source sample at its even row and column).
CaiScore scoreOutput(std::span<const std::uint16_t> magnified, const CaiFrameFile& frame,
                     std::span<const std::uint8_t> decided);

/// An inference that gives back every calibrated value unchanged, so the processing
/// runs its steps around the network without it.
sensor::PexamorInference passThrough(const sensor::PexamorPreparedFrame& prepared);

/// Runs the program's processing on the frame with `infer` and without the network.
[[nodiscard]] std::expected<CaiFrameResult, std::string>
judgeFrame(const CaiFrameFile& frame, const sensor::PexamorInference& infer,
           float bandStepTolerance = sensor::PexamorBandReadout::kStepTolerance);

} // namespace quor::caieval
