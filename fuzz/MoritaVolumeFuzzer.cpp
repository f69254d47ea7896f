// SPDX-License-Identifier: LicenseRef-Quor
// Fuzzes the J. Morita readers: the volume file's texts, ranges and calibration, and
// the study facts of "ver_ctrl.txt" with a study folder name.
#include "vendor/MoritaVolume.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto layout = quor::vendor::MoritaVolume::readLayout(bytes)) {
        const auto voxels = static_cast<std::uint64_t>(layout->sizeX) * static_cast<std::uint64_t>(layout->sizeY)
            * static_cast<std::uint64_t>(layout->sizeZ) * 2;
        if (layout->voxelsOffset + voxels != size || layout->a == 0 || layout->huSlope == 0)
            __builtin_trap();
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto split = text.find('\n');
    const auto folder = split == std::string_view::npos ? text : text.substr(0, split);
    (void)quor::vendor::MoritaVolume::studyInfoFrom(text, folder);
    return 0;
}
