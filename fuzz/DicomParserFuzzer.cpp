// SPDX-License-Identifier: LicenseRef-Quor
// libFuzzer target: the Part-10 reader must end every input in a file or a
// DicomError, without crashing, hanging or allocating what a length claims.
#include <cstddef>
#include <cstdint>

#include "core/ByteBuffer.h"
#include "dicom/DicomParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quor;
    const auto bytes = core::ByteBuffer::copyOf({data, size});
    // Both storage modes: pixel data shared with the input and copied from it.
    for (const bool shared : {false, true}) {
        auto result = dicom::DicomParser::parse(bytes, "/fuzz/input.dcm", shared);
        if (!result) {
            if (result.error().message().empty())
                __builtin_trap();
            continue;
        }
        const auto& file = **result;
        const auto& header = file.metadata();
        // What the reader promises to its callers.
        if (header.numberOfFrames < 1 || file.pixelData().empty())
            __builtin_trap();
        if (!header.framePositions.empty() && static_cast<std::int64_t>(header.framePositions.size()) != header.numberOfFrames)
            __builtin_trap();
        if (header.frameRescaleSlopes.size() != header.frameRescaleIntercepts.size())
            __builtin_trap();
        volatile std::uint8_t sink = 0;
        for (const auto byte : file.pixelData().bytes())
            sink = static_cast<std::uint8_t>(sink ^ byte);
        if (const auto& frames = file.encapsulatedFrames()) {
            for (const auto& frame : *frames)
                sink = static_cast<std::uint8_t>(sink ^ (frame.empty() ? 0 : frame[frame.size() - 1]));
        }
    }
    return 0;
}
