// SPDX-License-Identifier: LicenseRef-Quor
// Decodes arbitrary bytes as a ceph markup file (both forms) and, when they
// decode, writes the record again and checks that it decodes to the same points.
#include "ceph/CephPointsStore.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quor::ceph::CephPointsStore;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)CephPointsStore::decodeOlderForm(bytes);
    const auto loaded = CephPointsStore::decode(bytes);
    if (!loaded)
        return 0;
    (void)quor::ceph::cephPointsFromStored(loaded->markup.points);
    if (loaded->markup.lengths)
        (void)quor::ceph::cephLengthsFromStored(*loaded->markup.lengths);
    const auto encoded = CephPointsStore::encode(loaded->markup, loaded->unreadableTemplate);
    if (!encoded)
        return 0;
    const auto again = CephPointsStore::decode(*encoded);
    if (!again || again->markup.points != loaded->markup.points || again->markup.context != loaded->markup.context)
        __builtin_trap();
    return 0;
}
