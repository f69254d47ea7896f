// SPDX-License-Identifier: LicenseRef-Quor
// Decodes arbitrary text as the scan library's JSON files (index, scan record, analysis,
// scanner profile); what decodes must keep its paths inside their folders and round-trip.
#include "ScratchFolder.h"
#include "scans/OrthodonticModelAnalysis.h"
#include "scans/ScanImportHelpers.h"
#include "scans/ScanRecordJson.h"

#include <fstream>

// One parsed value is offered to the index, record and analysis decoders in turn, so whichever
// accepts it gets checked; the profile reader takes the raw text from disk instead.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quor::scans;
    // Static, so all inputs of the process share one folder and each overwrites the last profile.
    static const quor::fuzz::ScratchFolder scratch("quor-scan-json");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // With exceptions turned off, malformed text gives a discarded value instead of throwing.
    const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (!value.is_discarded()) {
        if (const auto records = ScanRecordJson::decodeIndex(value)) {
            for (const ScanRecord& r : *records) {
                if (!isSingleComponent(r.folderName))
                    __builtin_trap();
                for (const ScanModelRecord& m : r.models)
                    if (!isContainedRelativePath(m.relativePath))
                        __builtin_trap();
            }
            const auto again = ScanRecordJson::encodeIndex(*records);
            // Compares optionals: a second decode that fails is empty, so it differs from the
            // filled first result and traps too. An empty encoding skips the check.
            if (again && ScanRecordJson::decodeIndex(*again) != records)
                __builtin_trap();
        }
        if (const auto record = ScanRecordJson::decode(value)) {
            const auto encoded = ScanRecordJson::encode(*record);
            if (encoded && ScanRecordJson::decode(*encoded) != record)
                __builtin_trap();
        }
        if (const auto analysis = OrthodonticModelAnalysis::fromJson(value)) {
            const auto encoded = analysis->toJson();
            if (encoded && OrthodonticModelAnalysis::fromJson(*encoded) != analysis)
                __builtin_trap();
        }
    }
    // Written even when the text is not JSON. The temporary stream closes at the end of this
    // statement, so the bytes are flushed before the read below.
    std::ofstream(scratch.path() / "profile.json", std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(size));
    (void)readScanProfile(scratch.path());
    return 0;
}
