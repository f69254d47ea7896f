// SPDX-License-Identifier: LicenseRef-Quor
// Fuzzes the readers of the tooth findings, sections and notes files. The first byte
// picks the reader, the rest is the file. What a reader accepts must survive its own
// writer unchanged.
#include "teeth/SeriesFindings.h"
#include "teeth/ToothNote.h"
#include "teeth/ToothSection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {

void fuzzSections(std::span<const std::uint8_t> bytes)
{
    const auto sections = quor::teeth::ToothSectionStore::decode(bytes);
    if (!sections)
        return;
    // Compared as bytes: a stored NaN coordinate is read back as the same NaN, which
    // compares unequal to itself.
    const auto bytesOut = quor::teeth::ToothSectionStore::encode(*sections);
    const auto again = quor::teeth::ToothSectionStore::decode(bytesOut);
    if (!again || quor::teeth::ToothSectionStore::encode(*again) != bytesOut)
        std::abort();
}

void fuzzFindings(std::span<const std::uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto object = nlohmann::json::parse(text, nullptr, false);
    if (object.is_discarded())
        return;
    const auto findings = quor::teeth::decodeFindings(object, 0.0);
    if (!findings)
        return;
    const auto encoded = quor::teeth::encodeFindings(*findings);
    if (!encoded)
        return; // a non-finite number (a huge literal) is refused by the writer
    const auto again = quor::teeth::decodeFindings(nlohmann::json::parse(encoded->dump(2)), 1.0);
    if (!again || *again != *findings)
        std::abort();
}

void fuzzNotes(std::span<const std::uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto notes = quor::teeth::decodeToothNotes(text);
    if (!notes)
        return;
    const auto encoded = quor::teeth::encodeToothNotes(*notes);
    if (!encoded)
        return; // a non-finite number (a huge literal) is refused by the writer
    const auto again = quor::teeth::decodeToothNotes(*encoded);
    if (!again || *again != *notes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] & 1)
        fuzzSections(rest);
    else if (data[0] & 2)
        fuzzNotes(rest);
    else
        fuzzFindings(rest);
    return 0;
}
