// SPDX-License-Identifier: LicenseRef-Quor
// Fuzzes the NNTViewer readers: the record search of documents and the checks of a
// slice's 21-byte header and 153-byte parameter block (the input's first 174 bytes).
#include "vendor/NNTDisk.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const auto info = quor::vendor::NNTDisk::readDocumentInfo(bytes);
    if (!info.sex.empty() && info.sex != "F" && info.sex != "M" && info.sex != "O")
        __builtin_trap();
    if (info.studyDate.empty() != (info.studyStamp == 0))
        __builtin_trap();
    const std::size_t header = quor::vendor::NNTDisk::sliceHeaderBytes;
    if (size >= header) {
        const auto slice = quor::vendor::NNTDisk::parseSliceHeader(bytes.first(header), bytes.subspan(header));
        if (slice && (slice->width < 1 || slice->width > 4096 || slice->height < 1 || slice->height > 4096))
            __builtin_trap();
    }
    return 0;
}
