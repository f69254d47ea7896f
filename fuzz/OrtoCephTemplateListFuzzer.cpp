// SPDX-License-Identifier: LicenseRef-Quor
// Decodes arbitrary bytes as the analysis template file and checks that a decoded
// list survives its own encoding unchanged.
#include "ceph/OrtoCephTemplateList.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quor::ceph;
    const auto templates = decodeOrtoCephTemplateList(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!templates)
        return 0;
    const auto encoded = encodeOrtoCephTemplateList(*templates);
    if (!encoded)
        return 0; // a number too large for a double was read as infinity
    const auto again = decodeOrtoCephTemplateList(*encoded);
    if (!again || *again != *templates)
        __builtin_trap();
    return 0;
}
