// SPDX-License-Identifier: LicenseRef-Quor
// Decodes arbitrary bytes as the ceph image library index, checks it, and checks that
// a valid index survives its own encoding unchanged.
#include "ceph/OrtoCephLibraryIndex.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quor::ceph::OrtoCephLibraryIndex;
    const auto index = OrtoCephLibraryIndex::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!index || !index->isValid())
        return 0;
    const auto again = OrtoCephLibraryIndex::decode(index->encode());
    if (!again || !again->isValid() || again->entries.size() != index->entries.size() ||
        again->deletedIDs != index->deletedIDs || again->migrations != index->migrations)
        __builtin_trap();
    return 0;
}
