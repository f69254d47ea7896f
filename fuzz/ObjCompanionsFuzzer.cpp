// SPDX-License-Identifier: LicenseRef-Quor
// Writes arbitrary text as an OBJ and as its material library inside a case folder; no
// companion file the reader lists may lie outside that folder.
#include "ScratchFolder.h"
#include "scans/ScanImportHelpers.h"

#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace fs = std::filesystem;
    static const quor::fuzz::ScratchFolder scratch("quor-obj-companions");
    const fs::path root = scratch.path() / "case";
    fs::create_directories(root / "sub");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"model.obj", "sub/a.mtl"})
        std::ofstream(root / name, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(size));
    const std::string canonical = fs::weakly_canonical(root).string() + "/";
    for (const fs::path& file : quor::scans::objCompanionFiles(root / "model.obj", root))
        if (!fs::weakly_canonical(file).string().starts_with(canonical))
            __builtin_trap();
    return 0;
}
