// SPDX-License-Identifier: LicenseRef-Quor
// Fuzzes the lossless JPEG decoder. Input: rows and columns (two little-endian
// 16-bit words, kept small) followed by the stream.
#include "codec/LosslessJPEGDecoder.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const int rows = (data[0] | (data[1] << 8)) % 2049;
    const int columns = (data[2] | (data[3] << 8)) % 2049;
    const std::span<const std::uint8_t> stream(data + 4, size - 4);
    if (quor::codec::LosslessJPEGDecoder::isLosslessJPEG(stream)) {
        const auto decoded = quor::codec::LosslessJPEGDecoder::decode(stream, rows, columns);
        if (decoded && decoded->byteCount() != static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) * 2)
            __builtin_trap();
    } else {
        (void)quor::codec::LosslessJPEGDecoder::decode(stream, rows, columns);
    }
    return 0;
}
