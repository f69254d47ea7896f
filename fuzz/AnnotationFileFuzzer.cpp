// SPDX-License-Identifier: LicenseRef-Quor
// Fuzzes the annotation file reader. Input: the file's bytes. A file that decodes must
// encode again (unless it holds a text that is not UTF-8 after all) and decode to the
// same record.
#include "planning/StoredSeriesMeasurements.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto decoded = quor::planning::decodeSeriesMeasurements(bytes, 0.0);
    if (!decoded)
        return 0;
    const auto encoded = quor::planning::encodeSeriesMeasurements(decoded->record);
    if (!encoded)
        __builtin_trap(); // everything that was read must be writable
    const auto again = quor::planning::decodeSeriesMeasurements(*encoded, 0.0);
    if (!again || !(again->record == decoded->record))
        __builtin_trap();
    return 0;
}
