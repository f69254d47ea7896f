// SPDX-License-Identifier: LicenseRef-Quor
// Writes small RAR 4 and RAR 5 archives with stored entries byte by byte, from the
// published formats (Debian has no tool that creates RAR archives).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quor::test {

struct RarBuilderEntry {
    std::string name{};                          ///< as stored (RAR 4: raw bytes; RAR 5: UTF-8)
    std::string data{};
    bool directory = false;
    bool encrypted = false;                       ///< marks the entry as password-protected
    std::optional<std::string> symlinkTarget{};   ///< a Unix symbolic link (data is ignored)
    std::optional<std::string> hardlinkTarget{};  ///< RAR 5 only: a hard link to an earlier entry
    std::optional<std::uint64_t> declaredSize{};  ///< the unpacked size the header claims
};

/// RAR 4 (format 2.9): marker, main header, stored file headers, end block. With
/// `encryptedHeaders` the main header announces encrypted headers.
std::string buildRar4(const std::vector<RarBuilderEntry>& entries, bool encryptedHeaders = false);

/// RAR 5: signature, main header, stored file headers, end header. With
/// `encryptedHeaders` an archive encryption header follows the signature.
std::string buildRar5(const std::vector<RarBuilderEntry>& entries, bool encryptedHeaders = false);

} // namespace quor::test
