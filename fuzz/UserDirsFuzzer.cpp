// SPDX-License-Identifier: LicenseRef-Quor
// Feeds arbitrary text as a user-dirs.dirs file: the Documents folder it names is
// absolute or nothing.
#include "platform/AppPaths.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quor::platform;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& home : {std::optional<std::filesystem::path>("/home/u"), std::optional<std::filesystem::path>()}) {
        const auto documents = AppPaths::documentsFromUserDirs(text, home);
        if (documents && (!documents->is_absolute() || documents->native().find('\0') != std::string::npos))
            __builtin_trap();
    }
    return 0;
}
