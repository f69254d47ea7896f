// SPDX-License-Identifier: LicenseRef-Quor
// Reads arbitrary bytes as an exocad page and as a decoded scene: every mesh must be named.
#include "scans/ExocadScene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quor::scans;
    for (const auto& result : {readExocadScenePage({data, size}), parseExocadScene({data, size})}) {
        if (!result)
            continue;
        for (const ExocadNativeMesh& mesh : *result)
            if (mesh.name.empty() || mesh.textureData.has_value() != mesh.textureFileExtension.has_value())
                __builtin_trap();
    }
    return 0;
}
