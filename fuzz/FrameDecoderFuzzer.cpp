// SPDX-License-Identifier: LicenseRef-Quor
// Fuzzes the chain of frame decoders, the platform JPEG decoder included. Input:
// rows and columns (two little-endian 16-bit words, kept small), bits allocated
// (one byte: even is 16, odd is 8), then the frame.
#include "dicom/FrameDecoder.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const int rows = (data[0] | (data[1] << 8)) % 1025;
    const int columns = (data[2] | (data[3] << 8)) % 1025;
    const int bitsAllocated = data[4] % 2 == 0 ? 16 : 8;
    const std::span<const std::uint8_t> frame(data + 5, size - 5);
    const auto decoded = quor::dicom::decodeCompressedFrame(frame, rows, columns, bitsAllocated);
    if (decoded && decoded->byteCount() != static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) * 2)
        __builtin_trap();
    if (!decoded && decoded.error().message().empty())
        __builtin_trap();
    return 0;
}
