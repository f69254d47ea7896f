// SPDX-License-Identifier: LicenseRef-Quor
// Decodes arbitrary text as the stored recent-items list, as a file URL and as a
// UUID; what decodes must round-trip.
#include "core/Uuid.h"
#include "library/FileUrl.h"
#include "library/RecentItems.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quor;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto items = library::RecentItems::decode(text)) {
        const auto again = library::RecentItems::decode(library::RecentItems::encode(*items));
        if (!again || again->size() != items->size())
            __builtin_trap();
    }
    if (const auto path = library::pathFromFileUrl(text)) {
        if (!path->is_absolute())
            __builtin_trap();
        const auto back = library::pathFromFileUrl(library::fileUrlFromPath(*path));
        if (!back || *back != *path)
            __builtin_trap();
    }
    if (const auto uuid = core::Uuid::parse(text)) {
        const auto again = core::Uuid::parse(uuid->toString());
        if (!again || *again != *uuid)
            __builtin_trap();
    }
    return 0;
}
