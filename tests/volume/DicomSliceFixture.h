// SPDX-License-Identifier: LicenseRef-Quor
// DICOM slices made in code for the builder and window/level tests.
#pragma once

#include "core/ByteBuffer.h"
#include "dicom/DicomFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quor::volume::test {

/// The header of an axial 16-bit CT slice at height z: unit orientation,
/// 0.3 mm pixels, 1 mm thickness, rescale -1024 / 1.
inline dicom::DicomMetadata sliceMetadata(int rows, int columns, double z)
{
    dicom::DicomMetadata metadata;
    metadata.modality = "CT";
    metadata.pixelFormat.rows = rows;
    metadata.pixelFormat.columns = columns;
    metadata.imagePosition = {-10.0, -20.0, z};
    metadata.hasImagePositionPatient = true;
    metadata.hasImageOrientationPatient = true;
    metadata.pixelSpacing = {0.3, 0.3};
    metadata.hasPixelSpacing = true;
    metadata.sliceThickness = 1.0;
    metadata.hasSliceThickness = true;
    metadata.rescaleIntercept = -1024.0;
    return metadata;
}

/// 16-bit words as stored: little-endian, or big-endian when the format says so.
inline core::ByteBuffer storedWords(const std::vector<std::uint16_t>& words, bool bigEndian)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(words.size() * 2);
    for (const std::uint16_t word : words) {
        const auto low = static_cast<std::uint8_t>(word & 0xFF);
        const auto high = static_cast<std::uint8_t>(word >> 8);
        bytes.push_back(bigEndian ? high : low);
        bytes.push_back(bigEndian ? low : high);
    }
    return core::ByteBuffer::adopt(std::move(bytes));
}

/// An uncompressed file holding `words` (in the byte order its pixel format says).
inline dicom::DicomFilePtr nativeFile(const dicom::DicomMetadata& metadata, const std::vector<std::uint16_t>& words)
{
    const bool bigEndian = metadata.pixelFormat.isBigEndian;
    return std::make_shared<const dicom::DicomFile>("slice.dcm", metadata, storedWords(words, bigEndian), std::nullopt,
                                                    false, bigEndian ? "1.2.840.10008.1.2.2" : "1.2.840.10008.1.2.1");
}

/// A compressed file whose "frame" is an opaque marker the test decoder reads back.
inline dicom::DicomFilePtr compressedFile(const dicom::DicomMetadata& metadata, std::string transferSyntax,
                                          std::uint8_t marker = 0)
{
    return std::make_shared<const dicom::DicomFile>("slice.dcm", metadata,
                                                    core::ByteBuffer::adopt(std::vector<std::uint8_t>{marker}),
                                                    std::nullopt, true, std::move(transferSyntax));
}

/// `slices` axial slices 1 mm apart whose voxel (x, y, z) holds value(x, y, z).
inline std::vector<dicom::DicomFilePtr> axialSeries(int columns, int rows, int slices,
                                                    const std::function<std::uint16_t(int, int, int)>& value,
                                                    const std::function<void(dicom::DicomMetadata&, int)>& adjust = {})
{
    std::vector<dicom::DicomFilePtr> files;
    for (int z = 0; z < slices; ++z) {
        dicom::DicomMetadata metadata = sliceMetadata(rows, columns, static_cast<double>(z));
        if (adjust)
            adjust(metadata, z);
        std::vector<std::uint16_t> words;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                words.push_back(value(x, y, z));
        files.push_back(nativeFile(metadata, words));
    }
    return files;
}

} // namespace quor::volume::test
