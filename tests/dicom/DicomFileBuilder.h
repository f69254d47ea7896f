// SPDX-License-Identifier: LicenseRef-Quor
// Builds small Part-10 files in code for the reader's tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ByteBuffer.h"

namespace quor::dicom::test {

inline constexpr std::string_view kExplicitLE = "1.2.840.10008.1.2.1";
inline constexpr std::string_view kImplicitLE = "1.2.840.10008.1.2";
inline constexpr std::string_view kExplicitBE = "1.2.840.10008.1.2.2";
inline constexpr std::string_view kRLE = "1.2.840.10008.1.2.5";
inline constexpr std::uint32_t kUndefined = 0xFFFFFFFFu;

/// Encodes data elements in one of the three uncompressed layouts.
struct Encoder {
    bool explicitVR = true;
    bool bigEndian = false;

    void put16(std::string& out, std::uint16_t v) const
    {
        if (bigEndian) {
            out.push_back(static_cast<char>(v >> 8));
            out.push_back(static_cast<char>(v & 0xFF));
        } else {
            out.push_back(static_cast<char>(v & 0xFF));
            out.push_back(static_cast<char>(v >> 8));
        }
    }
    void put32(std::string& out, std::uint32_t v) const
    {
        if (bigEndian) {
            put16(out, static_cast<std::uint16_t>(v >> 16));
            put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
        } else {
            put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
            put16(out, static_cast<std::uint16_t>(v >> 16));
        }
    }

    static bool isLong(std::string_view vr)
    {
        for (std::string_view l : {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"})
            if (vr == l)
                return true;
        return false;
    }

    /// An element header with an explicit length (kUndefined for undefined length).
    std::string header(std::uint16_t group, std::uint16_t element, std::string_view vr, std::uint32_t length) const
    {
        std::string out;
        put16(out, group);
        put16(out, element);
        if (explicitVR) {
            out.append(vr.substr(0, 2));
            if (isLong(vr)) {
                put16(out, 0);
                put32(out, length);
            } else {
                put16(out, static_cast<std::uint16_t>(length));
            }
        } else {
            put32(out, length);
        }
        return out;
    }

    /// A whole element; text values are padded to an even length with `pad`.
    std::string element(std::uint16_t group, std::uint16_t element, std::string_view vr, std::string value,
                        char pad = ' ') const
    {
        if (value.size() % 2)
            value.push_back(pad);
        return header(group, element, vr, static_cast<std::uint32_t>(value.size())) + value;
    }

    std::string us(std::uint16_t group, std::uint16_t element, std::uint16_t value) const
    {
        std::string bytes;
        put16(bytes, value);
        return header(group, element, "US", 2) + bytes;
    }

    std::string itemTag(std::uint16_t element, std::uint32_t length) const
    {
        std::string out;
        put16(out, 0xFFFE);
        put16(out, element);
        put32(out, length);
        return out;
    }

    /// An item holding `content`, of defined or undefined length.
    std::string item(const std::string& content, bool undefinedLength = false) const
    {
        if (undefinedLength)
            return itemTag(0xE000, kUndefined) + content + itemTag(0xE00D, 0);
        return itemTag(0xE000, static_cast<std::uint32_t>(content.size())) + content;
    }

    /// A sequence of the given items, of defined or undefined length.
    std::string sequence(std::uint16_t group, std::uint16_t element, const std::vector<std::string>& items,
                         bool undefinedLength = false) const
    {
        std::string content;
        for (const auto& i : items)
            content += i;
        if (undefinedLength)
            return header(group, element, "SQ", kUndefined) + content + itemTag(0xE0DD, 0);
        return header(group, element, "SQ", static_cast<std::uint32_t>(content.size())) + content;
    }
};

/// Little-endian item and delimiter tags as encapsulated Pixel Data writes them.
inline std::string encapsulatedItem(std::uint16_t element, std::uint32_t length)
{
    return Encoder{true, false}.itemTag(element, length);
}

/// Encapsulated Pixel Data: header, Basic Offset Table, fragments and (unless
/// told otherwise) the Sequence Delimitation Item.
inline std::string encapsulatedPixelData(const Encoder& enc, const std::vector<std::uint32_t>& table,
                                         const std::vector<std::string>& fragments, bool delimiter = true)
{
    std::string out = enc.header(0x7FE0, 0x0010, "OB", kUndefined);
    std::string tableBytes;
    for (const auto offset : table)
        Encoder{true, false}.put32(tableBytes, offset);
    out += encapsulatedItem(0xE000, static_cast<std::uint32_t>(tableBytes.size())) + tableBytes;
    for (const auto& fragment : fragments)
        out += encapsulatedItem(0xE000, static_cast<std::uint32_t>(fragment.size())) + fragment;
    if (delimiter)
        out += encapsulatedItem(0xE0DD, 0);
    return out;
}

/// A Part-10 file: preamble, "DICM", a meta group with the transfer syntax
/// (explicit VR little endian, with its group length) and the data set.
inline std::string part10(std::string_view transferSyntax, const std::string& dataSet)
{
    const Encoder meta{true, false};
    std::string group = meta.element(0x0002, 0x0001, "OB", std::string("\0\1", 2)) +
                        meta.element(0x0002, 0x0010, "UI", std::string(transferSyntax), '\0');
    std::string length;
    meta.put32(length, static_cast<std::uint32_t>(group.size()));
    return std::string(128, '\0') + "DICM" + meta.header(0x0002, 0x0000, "UL", 4) + length + group + dataSet;
}

/// The encoder of a transfer syntax's data set.
inline Encoder encoderFor(std::string_view transferSyntax)
{
    if (transferSyntax == kImplicitLE)
        return {false, false};
    if (transferSyntax == kExplicitBE)
        return {true, true};
    return {true, false};
}

/// Rows, columns, 16 bits allocated and stored, and native Pixel Data of `pixels` bytes.
inline std::string image(const Encoder& enc, std::uint16_t rows, std::uint16_t columns, const std::string& pixels)
{
    return enc.us(0x0028, 0x0010, rows) + enc.us(0x0028, 0x0011, columns) + enc.us(0x0028, 0x0100, 16) +
           enc.us(0x0028, 0x0101, 16) + enc.header(0x7FE0, 0x0010, "OW", static_cast<std::uint32_t>(pixels.size())) +
           pixels;
}

/// `count` bytes of a repeating pattern, so that shifted or swapped data shows.
inline std::string patternBytes(std::size_t count)
{
    std::string out(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return out;
}

inline core::ByteBuffer bufferOf(std::string_view bytes)
{
    return core::ByteBuffer::copyOf({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

} // namespace quor::dicom::test
