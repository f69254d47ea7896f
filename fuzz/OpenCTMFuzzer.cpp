// SPDX-License-Identifier: LicenseRef-Quor
// Decodes arbitrary bytes as an OpenCTM file; a mesh that comes back must be sound.
#include "ScanMeshInvariants.h"
#include "scans/OpenCTMDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const auto mesh = quor::scans::decodeOpenCTM({data, size}))
        quor::fuzz::checkMeshInvariants(*mesh);
    return 0;
}
