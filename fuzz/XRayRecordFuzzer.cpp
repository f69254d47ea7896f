// SPDX-License-Identifier: LicenseRef-Quor
// Decodes arbitrary bytes as "patient.json" and "image.json"; a decoded record
// must survive its own encoding unchanged.
#include "xray/XRayRecordCodec.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quor::xray;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto patient = decodePatient(text)) {
        if (decodePatient(encodePatient(*patient)) != *patient)
            __builtin_trap();
    }
    if (const auto entry = decodeEntry(text)) {
        if (decodeEntry(encodeEntry(*entry)) != *entry)
            __builtin_trap();
    }
    return 0;
}
