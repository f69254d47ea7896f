// SPDX-License-Identifier: LicenseRef-Quor
#include "HomeTestData.h"

namespace quor::home::test {
namespace {

// Builds a small CT file in memory: ctFile makes the file meta group, appends the data set
// elements through the two helpers, and joins both parts into one byte vector. The elements are
// appended in ascending tag order, as DICOM requires, so a new one belongs at its tag's place.
// Numbers are written low byte first, to match explicit little endian data.
void appendText(dicom::Part10Buffers& buffers, std::uint16_t group, std::uint16_t element, std::string_view vr,
                std::string_view text)
{
    dicom::appendDicomElement(buffers.dataSet, group, element, vr, dicom::dicomValueData(text, vr));
}

void appendUS(dicom::Part10Buffers& buffers, std::uint16_t group, std::uint16_t element, std::uint16_t value)
{
    // Low byte first: 600 is 0x0258 and becomes 58 02.
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
    dicom::appendDicomElement(buffers.dataSet, group, element, "US", bytes);
}

} // namespace

std::vector<std::uint8_t> ctFile(std::size_t pixelBytes)
{
    dicom::Part10Buffers buffers =
        dicom::makeFileMetaGroup(dicom::ctImageStorageUID, "1.2.3.4", dicom::quorImplementationClassUID);
    appendText(buffers, 0x0008, 0x0016, "UI", dicom::ctImageStorageUID);
    // The SOP Instance UID has to equal the one passed to the meta group above.
    appendText(buffers, 0x0008, 0x0018, "UI", "1.2.3.4");
    appendText(buffers, 0x0008, 0x0060, "CS", "CT");
    appendUS(buffers, 0x0028, 0x0002, 1);
    appendText(buffers, 0x0028, 0x0004, "CS", "MONOCHROME2");
    appendUS(buffers, 0x0028, 0x0010, 2);
    appendUS(buffers, 0x0028, 0x0011, 2);
    appendUS(buffers, 0x0028, 0x0100, 16);
    appendUS(buffers, 0x0028, 0x0101, 16);
    // The high bit is bits stored minus one, 16 - 1 = 15; the 0 after it marks the pixels as
    // unsigned.
    appendUS(buffers, 0x0028, 0x0102, 15);
    appendUS(buffers, 0x0028, 0x0103, 0);
    // Zero-filled, so the bytes after the image are defined. The loop below writes bytes 0 to 7
    // whatever the size, hence the minimum of 8.
    std::vector<std::uint8_t> pixels(pixelBytes);
    const std::uint16_t values[4] = {0, 200, 400, 600}; // HU -> grey under the 40/400 window
    for (std::size_t i = 0; i < 4; ++i) {
        pixels[2 * i] = static_cast<std::uint8_t>(values[i] & 0xFF);
        pixels[2 * i + 1] = static_cast<std::uint8_t>(values[i] >> 8);
    }
    dicom::appendPixelDataElement(buffers, pixels);
    return dicom::part10FileData(buffers.fileMeta, buffers.dataSet);
}

} // namespace quor::home::test
