// SPDX-License-Identifier: LicenseRef-Quor
// Fuzzes the RLE Lossless decoder. Input: rows and columns (two little-endian
// 16-bit words; the decoder itself must bound what it allocates) followed by the frame.
#include "codec/RLEDecoder.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const int rows = data[0] | (data[1] << 8);
    const int columns = data[2] | (data[3] << 8);
    const std::span<const std::uint8_t> frame(data + 4, size - 4);
    const auto decoded = quor::codec::decodeRLEFrame(frame, rows, columns, 16);
    if (decoded && decoded->byteCount() != static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) * 2)
        __builtin_trap();
    return 0;
}
