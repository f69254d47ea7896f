// SPDX-License-Identifier: LicenseRef-Quor
// Writes ZIP archives byte by byte, with knobs to make them lie.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quor::test {

/// One entry as it goes into the archive. The `declared*` and `crc` fields
/// override what the central directory claims; `extra` is the central extra field.
struct ZipBuilderEntry {
    std::string name{}; ///< raw name bytes
    std::string data{}; ///< unpacked content
    std::uint16_t method = 8;
    std::uint16_t flags = 0;
    std::optional<std::uint32_t> crc{};
    std::optional<std::uint32_t> declaredCompressed{};
    std::optional<std::uint32_t> declaredUncompressed{};
    std::optional<std::uint32_t> declaredOffset{};
    std::string extra{};
};

class ZipBuilder {
public:
    ZipBuilder& add(ZipBuilderEntry entry);
    ZipBuilder& add(std::string name, std::string data, std::uint16_t method = 8);
    ZipBuilder& comment(std::string text);
    ZipBuilder& entryCount(std::uint16_t count); ///< overrides the end record's count
    std::string build() const;

    static std::string deflateRaw(const std::string& data);
    static std::uint32_t crc32(const std::string& data);
    static std::string le16(std::uint16_t value);
    static std::string le32(std::uint32_t value);
    static std::string le64(std::uint64_t value);

private:
    std::vector<ZipBuilderEntry> m_entries;
    std::string m_comment;
    std::optional<std::uint16_t> m_count;
};

} // namespace quor::test
