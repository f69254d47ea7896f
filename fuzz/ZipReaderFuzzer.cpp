// SPDX-License-Identifier: LicenseRef-Quor
// Feeds arbitrary bytes to the ZIP reader: central directory, entry data, names.
#include "archive/EntryPath.h"
#include "archive/ZipExtractor.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quor::archive;
    const std::span<const std::uint8_t> bytes(data, size);
    constexpr std::uint64_t kBudget = 1u << 20; // keeps every run's memory small
    auto entries = ZipExtractor::readCentralDirectory(bytes);
    if (entries) {
        for (const auto& entry : *entries) {
            (void)EntryPath::safeZipPath(entry.fileName);
            (void)ZipExtractor::entryData(entry, bytes, kBudget);
        }
        if (!entries->empty())
            (void)ZipExtractor::readEntries({entries->front().fileName}, bytes, kBudget);
    }
    (void)ZipExtractor::decodeName(bytes.first(std::min<std::size_t>(size, 64)), false);
    (void)ZipExtractor::inflate(bytes, kBudget, kBudget);
    return 0;
}
