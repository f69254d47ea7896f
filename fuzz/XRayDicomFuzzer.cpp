// SPDX-License-Identifier: LicenseRef-Quor
// Reads arbitrary bytes as a single-frame X-ray DICOM file: a picture must match
// its header's size, and a refusal must carry a sentence.
#include "xray/XRayDICOM.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace dcm = quor::xray::XRayDICOM;
    const std::span<const std::uint8_t> bytes(data, size);
    (void)dcm::isDICOM(bytes, "input.dcm");
    const auto result = dcm::read(bytes, "input.dcm");
    if (!result) {
        if (result.error().message().empty())
            __builtin_trap();
        return 0;
    }
    const auto& picture = result->picture;
    if (picture.isEmpty() || std::int64_t{picture.width()} * picture.height() > dcm::maxPixelCount)
        __builtin_trap();
    if (result->pixelSize && !(result->pixelSize->first > 0.0 && result->pixelSize->second > 0.0))
        __builtin_trap();
    return 0;
}
