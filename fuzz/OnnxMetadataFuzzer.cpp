// SPDX-License-Identifier: LicenseRef-Quor
// Reads arbitrary bytes as an ONNX model's metadata and parses the landmark
// network's settings from whatever entries they hold.
#include "ceph/CephLandmarkDetector.h"
#include "onnx/OnnxMetadata.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace D = quor::ceph::CephLandmarkDetector;
    const auto props = quor::onnx::onnxMetadataProps(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!props)
        return 0;
    const auto settings = D::parseModelSettings(*props);
    if (settings && (settings->frameSize < 1 || settings->frameSize % 2 != 0 ||
                     settings->pairMM.size() != settings->landmarkCodes.size()))
        __builtin_trap();
    return 0;
}
