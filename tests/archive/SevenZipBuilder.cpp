// SPDX-License-Identifier: LicenseRef-Quor
#include "SevenZipBuilder.h"

#include "ZipBuilder.h"

#include <zlib.h>

namespace quor::test {

namespace {

// The 7z variable-length number, always in its 9-byte form (0xFF and 8 bytes).
std::string number(std::uint64_t value)
{
    if (value < 0x80)
        return std::string(1, static_cast<char>(value));
    return "\xFF" + ZipBuilder::le64(value);
}

} // namespace

std::string buildSevenZip(const std::vector<SevenZipBuilderFile>& files)
{
    std::string packed;
    std::string header = "\x01\x04"; // header, main streams info
    header += "\x06" + number(0) + number(files.size()) + "\x09";
    for (const auto& file : files) {
        packed += file.data;
        header += number(file.data.size());
    }
    header += std::string("\x00", 1);
    header += "\x07\x0B" + number(files.size()) + std::string("\x00", 1);
    for (std::size_t i = 0; i < files.size(); ++i)
        header += std::string("\x01\x01\x00", 3); // one coder, 1-byte id, Copy
    header += "\x0C";
    for (const auto& file : files)
        header += number(file.declaredSize.value_or(file.data.size()));
    header += std::string("\x00\x08\x00\x00", 4); // end of unpack info, empty substreams info, end
    std::string names(1, '\0');           // not external
    for (const auto& file : files) {
        for (const char16_t unit : file.name)
            names += ZipBuilder::le16(static_cast<std::uint16_t>(unit));
        names += ZipBuilder::le16(0);
    }
    header += "\x05" + number(files.size()) + "\x11" + number(names.size()) + names;
    header += std::string("\x00\x00", 2); // end of files info, end of header

    const auto crc = [](const std::string& bytes) {
        return static_cast<std::uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    };
    const std::string startTail = ZipBuilder::le64(packed.size()) + ZipBuilder::le64(header.size())
        + ZipBuilder::le32(crc(header));
    return std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + ZipBuilder::le32(crc(startTail)) + startTail + packed + header;
}

} // namespace quor::test
