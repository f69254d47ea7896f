// SPDX-License-Identifier: LicenseRef-Quor
#include "RarBuilder.h"

#include "ZipBuilder.h"

#include <zlib.h>

namespace quor::test {

namespace {

// Builds small RAR 4 and RAR 5 archives in memory, with the data stored unpacked. Both builders
// write a signature, a main header, then for each entry a header followed by its raw data, and an
// end block. The block helpers put the checksum and size in front of a header, so callers pass
// only the fields.
std::uint32_t crcOf(const std::string& bytes)
{
    return static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// RAR 4 block: CRC16 (low half of the CRC-32 from the type on), type, flags, size, rest.
std::string rar4Block(std::uint8_t type, std::uint16_t flags, const std::string& rest)
{
    // The 7 counts the checksum, type, flags and size fields: 2 + 1 + 2 + 2. Entry data after the
    // block is not included.
    const std::string body = std::string(1, static_cast<char>(type)) + ZipBuilder::le16(flags)
        + ZipBuilder::le16(static_cast<std::uint16_t>(7 + rest.size())) + rest;
    return ZipBuilder::le16(static_cast<std::uint16_t>(crcOf(body) & 0xFFFF)) + body;
}

// Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes AC 02. The
// loop runs at least once, so zero still gives one byte.
std::string vint(std::uint64_t value)
{
    std::string out;
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value)
            byte |= 0x80;
        out += static_cast<char>(byte);
    } while (value);
    return out;
}

// RAR 5 block: CRC-32 of everything after it, header size, then the header itself.
std::string rar5Block(const std::string& header)
{
    const std::string sized = vint(header.size()) + header;
    return ZipBuilder::le32(crcOf(sized)) + sized;
}

} // namespace

std::string buildRar4(const std::vector<RarBuilderEntry>& entries, bool encryptedHeaders)
{
    // The length is given because the signature ends in a zero byte, which a plain C string would
    // lose.
    std::string out("Rar!\x1A\x07\x00", 7);
    out += rar4Block(0x73, encryptedHeaders ? 0x0080 : 0, std::string(6, '\0'));
    for (const auto& entry : entries) {
        // RAR 4 keeps a symlink's target as the entry's data; RAR 5 below puts it in an extra
        // record.
        const std::string data = entry.symlinkTarget ? *entry.symlinkTarget : entry.data;
        std::uint16_t flags = 0x8000;
        if (entry.encrypted)
            flags |= 0x0004;
        if (entry.directory)
            flags |= 0x00E0;
        std::uint32_t mode = entry.directory ? 040755 : 0100644;
        if (entry.symlinkTarget)
            mode = 0120777;
        // declaredSize changes only the unpacked size. The packed size stays true, so a reader can
        // still find the next block.
        const auto size = static_cast<std::uint32_t>(entry.declaredSize.value_or(data.size()));
        const std::string rest = ZipBuilder::le32(static_cast<std::uint32_t>(data.size())) + ZipBuilder::le32(size)
            + std::string(1, '\x03') + ZipBuilder::le32(crcOf(data)) + ZipBuilder::le32(0x5A210000)
            + std::string(1, '\x1D') + std::string(1, '\x30')
            + ZipBuilder::le16(static_cast<std::uint16_t>(entry.name.size())) + ZipBuilder::le32(mode) + entry.name;
        out += rar4Block(0x74, flags, rest) + data;
    }
    out += rar4Block(0x7B, 0x4000, "");
    return out;
}

std::string buildRar5(const std::vector<RarBuilderEntry>& entries, bool encryptedHeaders)
{
    std::string out("Rar!\x1A\x07\x01\x00", 8);
    if (encryptedHeaders)
        out += rar5Block(vint(4) + vint(0) + vint(0) + vint(0) + std::string(1, '\x0F') + std::string(16, 's'));
    out += rar5Block(vint(1) + vint(0) + vint(0));
    for (const auto& entry : entries) {
        std::string extra;
        if (entry.encrypted) {
            // The size written before a record does not count itself: here 3 + 1 + 32 = 36.
            const std::string record = vint(1) + vint(0) + vint(0) + std::string(1, '\x0F') + std::string(32, 'k');
            extra += vint(record.size()) + record;
        }
        if (entry.symlinkTarget || entry.hardlinkTarget) {
            const std::string& target = entry.symlinkTarget ? *entry.symlinkTarget : *entry.hardlinkTarget;
            // 1 marks a symlink, 4 a hard link; with both targets set, the symlink wins.
            const std::string record = vint(5) + vint(entry.symlinkTarget ? 1 : 4) + vint(0) + vint(target.size()) + target;
            extra += vint(record.size()) + record;
        }
        const std::string& data = entry.data;
        std::uint64_t headerFlags = 0x0002;
        if (!extra.empty())
            headerFlags |= 0x0001;
        // 0x0004 announces the checksum field written after the mode.
        const std::uint64_t fileFlags = 0x0004 | (entry.directory ? 0x0001 : 0);
        std::uint32_t mode = entry.directory ? 040755 : 0100644;
        if (entry.symlinkTarget)
            mode = 0120777;
        std::string header = vint(2) + vint(headerFlags);
        // Present only together with flag 0x0001; without that match every later field would be
        // read out of place.
        if (!extra.empty())
            header += vint(extra.size());
        header += vint(data.size()) + vint(fileFlags) + vint(entry.declaredSize.value_or(data.size())) + vint(mode)
            + ZipBuilder::le32(crcOf(data)) + vint(0) + vint(1) + vint(entry.name.size()) + entry.name + extra;
        out += rar5Block(header) + data;
    }
    out += rar5Block(vint(5) + vint(0) + vint(0));
    return out;
}

} // namespace quor::test
