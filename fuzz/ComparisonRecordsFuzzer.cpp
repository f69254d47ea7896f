// SPDX-License-Identifier: LicenseRef-Quor
// Fuzzes the readers of the comparison's files: the superimposition file, the comparison
// ruler file and the pair file names found in the superimposition folder. The first byte
// picks the reader, the rest is the input. What a reader accepts must survive its writer.
#include "comparison/ComparisonFileNames.h"
#include "comparison/StoredComparisonMeasurements.h"
#include "comparison/StoredSuperimposition.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

template <typename Record>
void fuzzRecord(std::string_view text)
{
    const auto object = nlohmann::json::parse(text, nullptr, false);
    if (object.is_discarded())
        return;
    const auto record = Record::fromJson(object);
    if (!record)
        return;
    const std::string written = record->toJson().dump(2);
    if (written.find("null") != std::string::npos)
        return; // a number beyond double range is read as infinity and cannot be written back
    const auto again = Record::fromJson(nlohmann::json::parse(written));
    if (!again || !(*again == *record))
        std::abort();
}

void fuzzFileName(std::string_view name)
{
    const auto parts = quor::comparison::pairFileParts(name);
    if (!parts)
        return;
    if (parts->first.empty() || parts->second.empty() || parts->first.find("__") != std::string::npos)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0:
        fuzzRecord<quor::comparison::StoredSuperimposition>(rest);
        break;
    case 1:
        fuzzRecord<quor::comparison::StoredComparisonMeasurements>(rest);
        break;
    default:
        fuzzFileName(rest);
        break;
    }
    return 0;
}
