// SPDX-License-Identifier: LicenseRef-Quor
// Decodes arbitrary text as "orthodontic-analysis.json": what the strict reader accepts must
// be writable (every coordinate finite), and must read back equal from its pretty-printed text.
#include "scans/OrthodonticModelAnalysis.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quor::scans::OrthodonticModelAnalysis;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded())
        return 0;
    const auto analysis = OrthodonticModelAnalysis::fromJson(value);
    if (!analysis)
        return 0;
    const auto encoded = analysis->toJson();
    if (!encoded)
        __builtin_trap(); // a record the reader accepts can always be saved again
    const auto again = OrthodonticModelAnalysis::fromJson(nlohmann::json::parse(encoded->dump(2)));
    if (!again || *again != *analysis)
        __builtin_trap();
    for (const auto& tooth : analysis->teeth)
        (void)analysis->measurement(tooth.fdi);
    return 0;
}
