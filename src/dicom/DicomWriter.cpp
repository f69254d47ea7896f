// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/DicomWriter.h"

#include "core/Sha256.h"
#include "dicom/DicomParser.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>


namespace quor::dicom {

namespace {

void appendUInt16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    // Low byte first, whatever the byte order of the machine: 0x7FE0 is written as E0 7F.
    out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void appendUInt32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFFu));
}

std::span<const std::uint8_t> asBytes(std::string_view text)
{
    // Only a view: the text must outlive the returned span.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Decimal digits of a big-endian unsigned integer, by repeated division by ten.
std::string bigEndianToDecimal(std::array<std::uint8_t, 16> number)
{
    std::string digits;
    // Starts as true so that the loop runs at least once and a zero number gives "0" instead of an
    // empty string.
    bool nonZero = true;
    while (nonZero) {
        unsigned remainder = 0;
        nonZero = false;
        for (auto& byte : number) {
            // One pass is a long division by ten from the highest byte down, carrying the
            // remainder into the next byte. `current` is at most 9 * 256 + 255 = 2559, so the
            // quotient fits a byte. For 256 the passes leave 25, 2 and 0.
            const unsigned current = remainder * 256u + byte;
            byte = static_cast<std::uint8_t>(current / 10u);
            remainder = current % 10u;
            nonZero = nonZero || byte != 0;
        }
        digits.push_back(static_cast<char>('0' + remainder));
    }
    // The remainders come lowest digit first (6, 5, 2 for 256), hence the reversal. The loop stops
    // once the number reaches zero, so there are no leading zeros, which a UID component must not
    // have.
    return {digits.rbegin(), digits.rend()};
}

} // namespace

bool appendDicomElement(std::vector<std::uint8_t>& buffer, std::uint16_t group, std::uint16_t element,
                        std::string_view vr, std::span<const std::uint8_t> value)
{
    if (vr.size() != 2)
        return false;
    const bool longLength = DicomParser::isLongLengthVR(vr);
    const std::size_t limit = longLength ? std::numeric_limits<std::uint32_t>::max()
                                         : std::numeric_limits<std::uint16_t>::max();
    // Checked before the first append, so a refused element leaves no half-written header in the
    // buffer.
    if (value.size() > limit)
        return false;
    // 12 bytes is the long header; the short one takes 8. This call may move the storage, so
    // `value` must not point into `buffer` itself.
    buffer.reserve(buffer.size() + 12 + value.size());
    appendUInt16(buffer, group);
    appendUInt16(buffer, element);
    buffer.push_back(static_cast<std::uint8_t>(vr[0]));
    buffer.push_back(static_cast<std::uint8_t>(vr[1]));
    if (longLength) {
        appendUInt16(buffer, 0);
        appendUInt32(buffer, static_cast<std::uint32_t>(value.size()));
    } else {
        appendUInt16(buffer, static_cast<std::uint16_t>(value.size()));
    }
    buffer.insert(buffer.end(), value.begin(), value.end());
    return true;
}

std::vector<std::uint8_t> dicomValueData(std::string_view text, std::string_view vr)
{
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (bytes.size() % 2 != 0)
        bytes.push_back(vr == "UI" ? 0x00 : 0x20);
    return bytes;
}

std::string formatDecimalString(double value)
{
    std::array<char, 512> buffer{};
    // Even the largest finite double needs only 309 digits before the point, so it fits the buffer
    // with its six decimals.
    const int length = std::snprintf(buffer.data(), buffer.size(), "%.6f", value);
    if (length <= 0)
        return "0";
    std::string text(buffer.data(), static_cast<std::size_t>(std::min(length, static_cast<int>(buffer.size()) - 1)));
    // Trimming stops as soon as the point is gone, which protects zeros of the integer part:
    // "100.000000" becomes "100", not "1".
    while (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.'))
        text.pop_back();
    // Reached by tiny negative values too: -0.0000001 is printed as "-0.000000" and trimmed to
    // "-0".
    if (text == "-0")
        return "0";
    return text;
}

void appendDecimalStringElement(Part10Buffers& buffers, std::uint16_t group, std::uint16_t element,
                                std::span<const double> values)
{
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            joined.push_back('\\');
        joined += formatDecimalString(values[i]);
    }
    // The padding applies to the joined text, not to each number: {1, -1024} gives the seven
    // characters "1\-1024" and one blank. An empty list gives an element of length zero.
    appendDicomElement(buffers.dataSet, group, element, "DS", dicomValueData(joined, "DS"));
}

bool appendPixelDataElement(Part10Buffers& buffers, std::span<const std::uint8_t> pixels)
{
    // The maximum itself is excluded: 0xFFFFFFFF means undefined length in DICOM, and being odd it
    // would wrap to 0 when the padding byte is added.
    if (pixels.size() >= std::numeric_limits<std::uint32_t>::max())
        return false;
    if (!appendDicomElement(buffers.dataSet, 0x7FE0, 0x0010, "OW", pixels))
        return false;
    if (pixels.size() % 2 == 0)
        return true;
    // Fix the length word (12 bytes header: 4 tag, 2 VR, 2 reserved, 4 length) and pad.
    auto& data = buffers.dataSet;
    // Works because the element was just appended at the end, with its length directly before the
    // pixels. With 3 pixel bytes in an otherwise empty data set the size is 15, so the length is
    // at offset 8 and is rewritten from 3 to 4.
    const std::size_t lengthAt = data.size() - pixels.size() - 4;
    const auto padded = static_cast<std::uint32_t>(pixels.size() + 1);
    for (std::size_t i = 0; i < 4; ++i)
        data[lengthAt + i] = static_cast<std::uint8_t>((padded >> (8 * i)) & 0xFFu);
    data.push_back(0x00);
    return true;
}

Part10Buffers makeFileMetaGroup(std::string_view sopClassUID, std::string_view sopInstanceUID,
                                std::string_view implementationClassUID)
{
    Part10Buffers buffers;
    auto& meta = buffers.fileMeta;
    static constexpr std::array<std::uint8_t, 2> version{0x00, 0x01};
    // The calls below follow ascending tag order, which must be kept when an element is added, as
    // nothing sorts them later. The group length is left out because it depends on the final size.
    appendDicomElement(meta, 0x0002, 0x0001, "OB", version);
    appendDicomElement(meta, 0x0002, 0x0002, "UI", dicomValueData(sopClassUID, "UI"));
    appendDicomElement(meta, 0x0002, 0x0003, "UI", dicomValueData(sopInstanceUID, "UI"));
    appendDicomElement(meta, 0x0002, 0x0010, "UI", dicomValueData(explicitVRLittleEndianUID, "UI"));
    appendDicomElement(meta, 0x0002, 0x0012, "UI", dicomValueData(implementationClassUID, "UI"));
    appendDicomElement(meta, 0x0002, 0x0013, "SH", dicomValueData("QUOR", "SH"));
    return buffers;
}

std::vector<std::uint8_t> part10FileData(std::span<const std::uint8_t> fileMeta,
                                         std::span<const std::uint8_t> dataSet)
{
    std::vector<std::uint8_t> file;
    // 144 is the 128-byte preamble, the 4 bytes of "DICM" and the 12 bytes of the group length
    // element (8 header, 4 value).
    file.reserve(144 + fileMeta.size() + dataSet.size());
    file.resize(128, 0);
    const auto magic = asBytes("DICM");
    file.insert(file.end(), magic.begin(), magic.end());
    std::array<std::uint8_t, 4> groupLength{};
    // Counts only the bytes after the group length element, so neither that element nor the data
    // set is included. A reader uses it to find where the data set starts.
    const auto metaLength = static_cast<std::uint32_t>(fileMeta.size());
    for (std::size_t i = 0; i < 4; ++i)
        groupLength[i] = static_cast<std::uint8_t>((metaLength >> (8 * i)) & 0xFFu);
    appendDicomElement(file, 0x0002, 0x0000, "UL", groupLength);
    file.insert(file.end(), fileMeta.begin(), fileMeta.end());
    file.insert(file.end(), dataSet.begin(), dataSet.end());
    return file;
}

std::string derivedDicomUID(std::string_view text)
{
    const core::Sha256::Digest digest = core::Sha256::of(text);
    std::array<std::uint8_t, 16> head{};
    // Half of the 32-byte digest is kept. 16 bytes make at most 39 decimal digits, so with the
    // prefix the result stays below the 64 characters allowed for a UID.
    std::copy_n(digest.begin(), head.size(), head.begin());
    return "2.25." + bigEndianToDecimal(head);
}

} // namespace quor::dicom
