// SPDX-License-Identifier: LicenseRef-Quor
// Fuzzes the GALILEOS header reading: the input is a gzip stream inflated as a
// header file is (at most 1 MiB) and parsed, and is also parsed as plain text.
#include "vendor/GalileosDisk.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace {

void checkHeader(std::string_view text)
{
    const auto header = quor::vendor::GalileosDisk::parseHeader(text);
    if (!header)
        return;
    for (const int size : {header->volSizeX, header->volSizeY, header->volSizeZ}) {
        if (size < 2 || size > 4096)
            __builtin_trap();
    }
    for (const double spacing : {header->voxelSizeX, header->voxelSizeY, header->voxelSizeZ}) {
        if (!(spacing >= 0.01 && spacing <= 5.0))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    checkHeader({reinterpret_cast<const char*>(data), size});
    const auto inflated = quor::vendor::GalileosDisk::gunzip(bytes, std::nullopt);
    if (inflated) {
        if (inflated->size() > quor::vendor::GalileosDisk::maxHeaderBytes)
            __builtin_trap();
        checkHeader({reinterpret_cast<const char*>(inflated->data()), inflated->size()});
    }
    if (const auto slice = quor::vendor::GalileosDisk::gunzip(bytes, 8); slice && slice->size() != 8)
        __builtin_trap();
    return 0;
}
