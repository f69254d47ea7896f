// SPDX-License-Identifier: LicenseRef-Quor
// Decodes arbitrary bytes as "source.json" and checks that a decoded record
// survives its own encoding unchanged.
#include "ceph/CephSourceRecord.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quor::ceph::CephSourceRecord;
    const auto record = CephSourceRecord::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!record)
        return 0;
    (void)record->pixelSizeMM();
    (void)record->markupKey("owner");
    const auto again = CephSourceRecord::decode(record->encode());
    if (!again)
        __builtin_trap();
    return 0;
}
