// SPDX-License-Identifier: LicenseRef-Quor
// Fixtures of the loader tests: DICOM slices written with our writer, stored ZIP
// archives, and DicomFile values made in code.
#pragma once

#include "dicom/DicomFile.h"
#include "dicom/DicomWriter.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quor::dicom::test {

/// What one written slice holds. Empty texts and absent values are not written.
struct SliceSpec {
    // The defaults put slices in one patient, study and series, so a test sets only the values
    // that should differ.
    std::string patientName = "IVANOV^IVAN";
    std::string patientID = "123";
    std::string studyUID = "1.2.3.1";
    std::string seriesUID = "1.2.3.1.1";
    // Goes into the file meta group as well as the data set; while empty, only the data set
    // element is skipped.
    std::string sopUID;
    std::string studyDate = "20240101";
    std::string seriesDescription;
    std::string imageType;
    std::string modality = "CT";
    int seriesNumber = 1;
    int instanceNumber = 1;
    // The element is written only for values above 1, but the count also scales the generated
    // pixel bytes.
    int frames = 1;
    std::uint16_t rows = 4;
    std::uint16_t columns = 4;
    std::optional<std::array<double, 3>> position;
    std::optional<std::array<double, 6>> orientation;
    std::optional<double> thickness;
    // A given string is written as it is, whatever its length, even when empty. That lets a test
    // make pixel data that does not fit rows and columns.
    std::optional<std::string> pixels; ///< rows x columns x 2 x frames pattern bytes when absent
};

// Low byte first, as little endian needs: 512 (0x0200) becomes 00 02.
inline std::vector<std::uint8_t> us(std::uint16_t value)
{
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

/// The bytes of a Part-10 file (explicit VR little endian) holding `spec`.
inline std::string sliceFile(const SliceSpec& spec)
{
    Part10Buffers file = makeFileMetaGroup(ctImageStorageUID, spec.sopUID, quorImplementationClassUID);
    auto& data = file.dataSet;
    // Writes through `data`, a reference into `file`, so these elements and those of `numbers` end
    // up in the same data set.
    const auto text = [&](std::uint16_t group, std::uint16_t element, std::string_view vr, const std::string& value) {
        if (!value.empty())
            appendDicomElement(data, group, element, vr, dicomValueData(value, vr));
    };
    const auto numbers = [&](std::uint16_t group, std::uint16_t element, std::span<const double> values) {
        appendDecimalStringElement(file, group, element, values);
    };
    // A DICOM data set holds its elements in ascending tag order, and they are appended here in
    // exactly that order. A new element has to go in at its sorted place, not at the end.
    text(0x0008, 0x0008, "CS", spec.imageType);
    text(0x0008, 0x0016, "UI", std::string(ctImageStorageUID));
    text(0x0008, 0x0018, "UI", spec.sopUID);
    text(0x0008, 0x0020, "DA", spec.studyDate);
    text(0x0008, 0x0060, "CS", spec.modality);
    text(0x0008, 0x103E, "LO", spec.seriesDescription);
    text(0x0010, 0x0010, "PN", spec.patientName);
    text(0x0010, 0x0020, "LO", spec.patientID);
    if (spec.thickness)
        numbers(0x0018, 0x0050, std::array{*spec.thickness});
    text(0x0020, 0x000D, "UI", spec.studyUID);
    text(0x0020, 0x000E, "UI", spec.seriesUID);
    text(0x0020, 0x0011, "IS", std::to_string(spec.seriesNumber));
    text(0x0020, 0x0013, "IS", std::to_string(spec.instanceNumber));
    if (spec.position)
        numbers(0x0020, 0x0032, *spec.position);
    if (spec.orientation)
        numbers(0x0020, 0x0037, *spec.orientation);
    // Binary US values bypass `text`, which takes character strings.
    appendDicomElement(data, 0x0028, 0x0002, "US", us(1));
    text(0x0028, 0x0004, "CS", "MONOCHROME2");
    if (spec.frames > 1)
        text(0x0028, 0x0008, "IS", std::to_string(spec.frames));
    appendDicomElement(data, 0x0028, 0x0010, "US", us(spec.rows));
    appendDicomElement(data, 0x0028, 0x0011, "US", us(spec.columns));
    numbers(0x0028, 0x0030, std::array{0.25, 0.25});
    // 16 bits allocated, 16 stored, unsigned: this is why the generated pixels below take 2 bytes
    // each.
    appendDicomElement(data, 0x0028, 0x0100, "US", us(16));
    appendDicomElement(data, 0x0028, 0x0101, "US", us(16));
    appendDicomElement(data, 0x0028, 0x0103, "US", us(0));
    std::string pixels = spec.pixels.value_or(std::string());
    if (!spec.pixels) {
        // The default spec gives 4 x 4 x 2 x 1 = 32 bytes. Starting from std::size_t keeps the
        // product from being computed in int.
        pixels.resize(std::size_t{spec.rows} * spec.columns * 2 * static_cast<std::size_t>(spec.frames));
        // The instance number shifts the pattern, so neighbouring slices differ: instance 1 starts
        // 1, 8, 15 and instance 2 starts 2, 9, 16.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(spec.instanceNumber)) & 0xFF);
    }
    appendPixelDataElement(file, {reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size()});
    const auto bytes = part10FileData(file.fileMeta, file.dataSet);
    return std::string(bytes.begin(), bytes.end());
}

/// An axial slice of series `seriesUID` at z = `index` (instance number index + 1).
inline SliceSpec axialSlice(int index, std::string seriesUID = "1.2.3.1.1")
{
    SliceSpec spec;
    spec.seriesUID = std::move(seriesUID);
    // Reads the UID from `spec`, since the parameter has just been moved from. Index 2 gives
    // "1.2.3.1.1.3", instance number 3 and z = 2.
    spec.sopUID = spec.seriesUID + "." + std::to_string(index + 1);
    spec.instanceNumber = index + 1;
    spec.position = std::array{0.0, 0.0, static_cast<double>(index)};
    // Rows run along +x and columns along +y, so the normal is +z and a higher index lies further
    // along it.
    spec.orientation = std::array{1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
    // Equal to the distance between neighbouring indices, so the slices touch without gap or
    // overlap.
    spec.thickness = 1.0;
    return spec;
}

/// A ZIP archive with stored (uncompressed) entries, in order.
inline std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // `out` takes local headers and data while `directory` collects the matching central records.
    // The two grow in step, and the directory is appended once all offsets are known.
    std::string out;
    std::string directory;
    // ZIP numbers are little endian. Only the low 16 bits of `v` are kept.
    const auto put16 = [](std::string& s, std::uint32_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    const auto put32 = [&](std::string& s, std::uint32_t v) {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    };
    for (const auto& [name, bytes] : entries) {
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
        const auto size = static_cast<std::uint32_t>(bytes.size());
        // Must be read before the local header is appended, because the central record points to
        // the header's start. The first entry has offset 0.
        const auto offset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        // The flag that marks entry names as UTF-8; the central record repeats it.
        put16(out, 0x0800);
        // Method 0 means stored, so the compressed and uncompressed sizes below are the same
        // number.
        put16(out, 0);
        // Time and date, two bytes each, left at zero.
        put32(out, 0);
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<std::uint32_t>(name.size()));
        put16(out, 0);
        out += name;
        out += bytes;
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0x0800);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, static_cast<std::uint32_t>(name.size()));
        put32(directory, 0); // extra and comment lengths
        put32(directory, 0); // disk, internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        directory += name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    // The end record closes the archive. An empty entry list gives this record alone, 22 bytes
    // long.
    put32(out, 0x06054b50);
    put32(out, 0);
    // The count appears twice: entries on this disk and entries in total, equal for a single-disk
    // archive.
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

/// A parsed-file value made in code, with `bytes` pattern pixel bytes.
inline DicomFilePtr fileValue(DicomMetadata header, std::size_t bytes = 32, std::filesystem::path url = "/x/a.dcm")
{
    // `bytes` is not checked against the header's shape, so a test can ask for data that is too
    // short on purpose.
    std::vector<std::uint8_t> pixels(bytes);
    // Byte i is i * 13 + 5 modulo 256: 5, 18, 31, and 9 at i = 20. Tests recompute it to tell
    // which offset a frame came from.
    for (std::size_t i = 0; i < bytes; ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return std::make_shared<const DicomFile>(std::move(url), std::move(header), core::ByteBuffer::adopt(std::move(pixels)),
                                             std::nullopt, false, "1.2.840.10008.1.2.1");
}

} // namespace quor::dicom::test
