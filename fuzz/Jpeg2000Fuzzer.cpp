// SPDX-License-Identifier: LicenseRef-Quor
// Fuzzes the JPEG 2000 decoder over OpenJPEG. Input: rows and columns (two
// little-endian 16-bit words, kept small), the component count (one byte, 1 to 4),
// then the codestream or JP2 file.
#include "codec/OpenJPEG.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const int rows = (data[0] | (data[1] << 8)) % 1025;
    const int columns = (data[2] | (data[3] << 8)) % 1025;
    const int components = 1 + data[4] % 4;
    const std::span<const std::uint8_t> stream(data + 5, size - 5);
    const auto decoded = quor::codec::OpenJPEG::decode(stream, rows, columns, components);
    if (decoded && decoded->sampleCount() != static_cast<std::size_t>(rows * columns * components))
        __builtin_trap();
    return 0;
}
