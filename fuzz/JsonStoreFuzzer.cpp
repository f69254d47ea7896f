// SPDX-License-Identifier: LicenseRef-Quor
// Loads arbitrary bytes as a JSON store's file (and as its backup), saves over it,
// and checks that what was saved is what the next load finds.
#include "ScratchFolder.h"
#include "core/JsonStore.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

void writeFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quor::core::JsonStore;
    static const quor::fuzz::ScratchFolder folder("quor-fuzz-json");
    folder.clear();
    const auto file = folder.path() / "store.json";
    // A small limit, so inputs on both sides of it are tried.
    constexpr std::uint64_t limit = 2048;
    const std::size_t half = size / 2;
    writeFile(file, data, half);
    writeFile(JsonStore::backupPath(file), data + half, size - half);

    auto loaded = JsonStore::load(file, limit);
    if (!loaded && loaded.error().message().empty())
        __builtin_trap();
    if (loaded && *loaded && (*loaded)->restoredFromBackup) {
        // The restored backup was written back: the next load finds it as it is.
        auto again = JsonStore::load(file, limit);
        if (!again || !*again || (*again)->restoredFromBackup || (*again)->value != (*loaded)->value)
            __builtin_trap();
    }
    const nlohmann::json saved = {{"version", 1}, {"size", size}};
    if (!JsonStore::save(file, saved, limit))
        __builtin_trap();
    auto reread = JsonStore::load(file, limit);
    if (!reread || !*reread || (*reread)->value != saved)
        __builtin_trap();
    return 0;
}
