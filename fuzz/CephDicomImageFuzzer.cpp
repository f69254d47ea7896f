// SPDX-License-Identifier: LicenseRef-Quor
// Parses arbitrary bytes as a DICOM file and converts it to the 8-bit grey
// cephalogram: every outcome is a picture of the header's size or an error with
// a sentence.
#include "ceph/CephImageSource.h"
#include "dicom/DicomFile.h"
#include "dicom/DicomParser.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto bytes = quor::core::ByteBuffer::copyOf(std::span<const std::uint8_t>(data, size));
    const auto file = quor::dicom::DicomParser::parse(bytes, "fuzz.dcm", false);
    if (!file)
        return 0;
    const auto picture = quor::ceph::decodeDicomCephImage(**file);
    if (!picture) {
        if (picture.error().message().empty())
            __builtin_trap();
        return 0;
    }
    const auto& image = picture->image;
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        __builtin_trap();
    return 0;
}
