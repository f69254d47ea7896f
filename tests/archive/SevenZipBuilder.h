// SPDX-License-Identifier: LicenseRef-Quor
// Writes small 7z archives byte by byte: one Copy-coded folder per file, so names
// and declared sizes can be anything a hostile archive might hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quor::test {

struct SevenZipBuilderFile {
    std::u16string name{};
    std::string data{};                        ///< must not be empty
    std::optional<std::uint64_t> declaredSize{}; ///< the unpacked size the header claims
};

/// The archive's bytes: start header, packed data, plain (uncompressed) header.
std::string buildSevenZip(const std::vector<SevenZipBuilderFile>& files);

} // namespace quor::test
