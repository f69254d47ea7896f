// SPDX-License-Identifier: LicenseRef-Quor
// The compressed frames every codec benchmark decodes, made once per run.
#pragma once

#include <cstdint>
#include <vector>

namespace quor::bench {

/// One 512 x 512 CT-like slice of 16-bit samples, and the same slice compressed
/// by GDCM's encoders (the bytes of the single fragment of each).
struct CodecBenchFrames {
    static constexpr int rows = 512;
    static constexpr int columns = 512;
    std::vector<std::uint16_t> samples;
    std::vector<std::uint8_t> losslessJpeg; ///< process 14, selection value 1
    std::vector<std::uint8_t> rle;
    std::vector<std::uint8_t> jpeg2000; ///< reversible codestream
};

const CodecBenchFrames& codecBenchFrames();

/// Bytes of decoded samples per frame, for the MB/s figures.
constexpr std::int64_t frameSampleBytes = std::int64_t{CodecBenchFrames::rows} * CodecBenchFrames::columns * 2;

} // namespace quor::bench
