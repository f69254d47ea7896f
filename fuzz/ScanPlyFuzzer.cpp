// SPDX-License-Identifier: LicenseRef-Quor
// Reads arbitrary bytes as a PLY file (text or binary); a mesh that comes back must be sound.
#include "ScanMeshInvariants.h"
#include "scans/ScanMeshLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const auto mesh = quor::scans::ScanMeshLoader::readPLY({data, size}))
        quor::fuzz::checkMeshInvariants(*mesh);
    return 0;
}
