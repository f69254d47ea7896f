// SPDX-License-Identifier: LicenseRef-Quor
// Decodes arbitrary text as a study card: whatever decodes keeps its counts in
// range and survives its own encoding unchanged.
#include "library/StudyManifest.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quor::library::StudyManifest;
    const auto manifest = StudyManifest::decode({reinterpret_cast<const char*>(data), size});
    if (!manifest)
        return 0;
    for (const auto& series : manifest->series) {
        if (series.sliceCount < 0 || series.sliceCount > StudyManifest::maxSliceCount)
            __builtin_trap();
    }
    // Texts that are not valid UTF-8 are replaced on encoding, so only the shape
    // and the numbers must come back.
    const auto again = StudyManifest::decode(manifest->encode());
    if (!again || again->series.size() != manifest->series.size())
        __builtin_trap();
    for (std::size_t i = 0; i < again->series.size(); ++i) {
        if (again->series[i].sliceCount != manifest->series[i].sliceCount
            || again->series[i].seriesNumber != manifest->series[i].seriesNumber)
            __builtin_trap();
    }
    return 0;
}
