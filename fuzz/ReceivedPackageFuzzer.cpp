// SPDX-License-Identifier: LicenseRef-Quor
// Classifies a received file of arbitrary name and bytes and inspects a package
// folder holding it: the inspection only ever renames files inside the folder by
// appending an archive extension, and loses none.
#include "ScratchFolder.h"
#include "library/ReceivedPackage.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quor::library;
    namespace fs = std::filesystem;
    static const quor::fuzz::ScratchFolder scratch("quor-fuzz-package");
    const fs::path& folder = scratch.path();
    // The first line (up to 16 bytes, no "/" or NUL) names the file; the rest is its content.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = std::min(input.find('\n'), std::min<std::size_t>(input.size(), 16));
    std::string name(input.substr(0, newline));
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        name = "received";
    const std::string_view content = input.substr(std::min(input.size(), newline + 1));

    scratch.clear();
    fs::create_directories(folder / "sub");
    const fs::path file = folder / "sub" / name;
    std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    const ReceivedFileKind kind = classifyReceivedFile(file);
    const PackageContents contents = inspectPackageFolder(folder);

    std::size_t found = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        ++found;
        if (entry.path().parent_path() != folder / "sub" || !entry.path().filename().string().starts_with(name))
            __builtin_trap();
    }
    if (found != 1)
        __builtin_trap();
    const bool unopenable = kind == ReceivedFileKind::unopenableArchive;
    if (contents.hasCandidates == unopenable || contents.unopenableArchives.size() != (unopenable ? 1u : 0u))
        __builtin_trap();
    if (!contents.unopenableArchives.empty())
        (void)packageArchivesMessage(contents.unopenableArchives);
    return 0;
}
