// SPDX-License-Identifier: LicenseRef-Quor
// PNG files with an eXIf chunk, as cameras' and phones' export tools write them.
#pragma once

#include <cstdint>
#include <string>

namespace quor::test {

inline std::uint32_t pngCrc(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return crc ^ 0xFFFFFFFFU;
}

inline std::string bigEndianBytes(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 8) & 0xFF),
            static_cast<char>(value & 0xFF)};
}

/// The EXIF block of one orientation entry in the first directory, in either byte order,
/// with or without the "Exif\0\0" lead some writers keep.
inline std::string exifOrientationBlock(int orientation, bool bigEndian = false, bool exifLead = false)
{
    const auto u16 = [bigEndian](unsigned value) {
        return bigEndian ? std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)}
                         : std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    };
    const auto u32 = [&](unsigned value) { return bigEndian ? u16(value >> 16) + u16(value & 0xFFFF) : u16(value & 0xFFFF) + u16(value >> 16); };
    std::string block = exifLead ? std::string("Exif\0\0", 6) : std::string();
    block += bigEndian ? "MM" : "II";
    block += u16(42) + u32(8);                                                         // header, first directory at 8
    block += u16(2);                                                                   // two entries
    block += u16(0x010F) + u16(2) + u32(4) + std::string("Cam", 4);                    // make: ASCII
    block += u16(0x0112) + u16(3) + u32(1) + u16(static_cast<unsigned>(orientation)) + u16(0); // orientation: SHORT
    block += u32(0);                                                                   // no next directory
    return block;
}

/// `png` (a whole PNG file) with an eXIf chunk holding `exif` right after its header chunk.
inline std::string pngWithExif(const std::string& png, const std::string& exif)
{
    constexpr std::size_t afterHeader = 8 + 25; // signature, IHDR (4 + 4 + 13 + 4)
    const std::string chunk = "eXIf" + exif;
    return png.substr(0, afterHeader) + bigEndianBytes(static_cast<std::uint32_t>(exif.size())) + chunk +
           bigEndianBytes(pngCrc(chunk)) + png.substr(afterHeader);
}

} // namespace quor::test
