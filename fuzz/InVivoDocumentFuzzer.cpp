// SPDX-License-Identifier: LicenseRef-Quor
// Fuzzes the InVivo readers: the resource search of viewer executables and the
// header and block table of documents (the blocks themselves go to OpenJPEG, which
// has its own fuzzer).
#include "vendor/InVivoFile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto range = quor::vendor::InVivoFile::embeddedDocumentRange(bytes)) {
        if (range->first > size || size - range->first < range->second)
            __builtin_trap();
        const std::string_view document(reinterpret_cast<const char*>(data) + range->first, range->second);
        if (!document.starts_with("<INVFile"))
            __builtin_trap();
    }
    const auto layout = quor::vendor::InVivoFile::readLayout(bytes);
    if (layout) {
        std::uint64_t total = 0;
        for (const auto blockSize : layout->blockSizes)
            total += blockSize;
        const std::uint64_t blocks = layout->blockSizes.size();
        if (layout->blocksOffset + total > size || blocks < 1
            || (blocks - 1) * layout->blockDepth + layout->lastBlockDepth != static_cast<std::uint64_t>(layout->slices)
            || layout->columns < 2 || layout->columns > 4096 || layout->rows < 2 || layout->rows > 4096)
            __builtin_trap();
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)quor::vendor::InVivoFile::attribute("Volume", "Dimensions", text);
    return 0;
}
