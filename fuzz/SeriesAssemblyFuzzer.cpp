// SPDX-License-Identifier: LicenseRef-Quor
// Parses the input's parts (cut at "QSEP") as DICOM files, assembles them into
// patients, studies and series as the loader does, and builds each series'
// volume within a small memory budget: hostile metadata (sizes, positions,
// frame counts, rescales) must end in a volume or an error, never a crash.
#include "core/ByteBuffer.h"
#include "dicom/DicomParser.h"
#include "dicom/SeriesAssembler.h"
#include "volume/VolumeBuilder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quor;
    constexpr std::string_view separator = "QSEP";
    constexpr std::size_t maxFiles = 8;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<dicom::DicomFilePtr> files;
    std::size_t start = 0;
    while (start <= input.size() && files.size() < maxFiles) {
        const std::size_t end = std::min(input.find(separator, start), input.size());
        const std::string_view part = input.substr(start, end - start);
        const auto bytes =
            core::ByteBuffer::copyOf({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
        if (auto parsed = dicom::DicomParser::parse(bytes, "/fuzz/" + std::to_string(files.size()) + ".dcm", true))
            files.push_back(*parsed);
        start = end + separator.size();
    }
    if (files.empty())
        return 0;

    const auto assembly = dicom::DicomLoader::assemble(files);
    volume::VolumeBuilder::Options options;
    options.memoryBudgetBytes = 64LL << 20;
    for (const auto& patient : assembly.patients) {
        for (const auto& study : patient->studies()) {
            for (const auto& series : study->series()) {
                if (series->files().empty())
                    __builtin_trap(); // empty series are never made
                auto built = volume::VolumeBuilder::build(*series, {}, [] { return false; }, options);
                if (!built && built.error().message().empty())
                    __builtin_trap();
            }
        }
    }
    return 0;
}
