// SPDX-License-Identifier: LicenseRef-Quor
#include "DicomSeriesFixture.h"

#include <cmath>
#include <fstream>
#include <unistd.h>

namespace quor::bench {

namespace {

// Writes the low byte first whatever the host's byte order: 0x7FE0 becomes E0 7F.
void put16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// The low half goes first, so 524,288 (0x00080000) becomes 00 00 08 00.
void put32(std::string& out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// Tells which value representations take the long header, with a 32-bit length. The pixels need
// it: 512 x 512 x 2 = 524,288 bytes do not fit a 16-bit length.
bool isLong(const std::string& vr)
{
    return vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN" || vr == "UT";
}

// One explicit VR little-endian element; text is padded to an even length.
void element(std::string& out, std::uint16_t group, std::uint16_t elem, const std::string& vr, std::string value)
{
    // The pad depends on the type: the 19 characters of "1.2.840.10008.1.2.1" get a NUL and become
    // 20, while other text gets a space. The length is written after this, so it counts the pad.
    if (value.size() % 2)
        value.push_back(vr == "UI" || vr == "OB" ? '\0' : ' ');
    put16(out, group);
    put16(out, elem);
    out += vr;
    if (isLong(vr)) {
        // The long form has two reserved zero bytes between the type and its 32-bit length.
        put16(out, 0);
        put32(out, static_cast<std::uint32_t>(value.size()));
    } else {
        put16(out, static_cast<std::uint16_t>(value.size()));
    }
    out += value;
}

// Writes a number as two binary bytes through element(), so the value needs no padding.
void us(std::string& out, std::uint16_t group, std::uint16_t elem, std::uint16_t value)
{
    std::string bytes;
    put16(bytes, value);
    element(out, group, elem, "US", bytes);
}

// Builds one whole file in memory: preamble, meta group, data set, pixels. Slices of one spec
// share the study UID (root + "1") and series UID (root + "2"), and differ in the instance UID,
// number and position.
std::string sliceFile(const SyntheticSeries& spec, int index)
{
    const std::string uidRoot = "1.2.826.0.1.3680043.2.1125." + std::to_string(spec.uidNumber) + ".";
    const std::string sop = uidRoot + "3." + std::to_string(index + 1);
    // The meta elements are collected apart because the group length written before them has to
    // state their size in bytes.
    std::string meta;
    // The explicit length 2 keeps the leading NUL, at which a plain C string would end.
    element(meta, 0x0002, 0x0001, "OB", std::string("\0\1", 2));
    element(meta, 0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.2");
    element(meta, 0x0002, 0x0003, "UI", sop);
    element(meta, 0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1");
    element(meta, 0x0002, 0x0012, "UI", uidRoot + "0");
    std::string file(128, '\0');
    file += "DICM";
    std::string length;
    put32(length, static_cast<std::uint32_t>(meta.size()));
    element(file, 0x0002, 0x0000, "UL", length);
    file += meta;

    // Elements follow in ascending tag order, as DICOM requires; a new one belongs at its place in
    // that order.
    element(file, 0x0008, 0x0005, "CS", "ISO_IR 192");
    element(file, 0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY\\AXIAL");
    element(file, 0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2");
    element(file, 0x0008, 0x0018, "UI", sop);
    element(file, 0x0008, 0x0020, "DA", spec.studyDate);
    element(file, 0x0008, 0x0060, "CS", "CT");
    element(file, 0x0008, 0x0070, "LO", "Bench Imaging");
    element(file, 0x0008, 0x1030, "LO", "\xD0\x9A\xD0\xBB\xD0\xBA\xD0\xA2 \xD0\xB3\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xB2\xD1\x8B");
    element(file, 0x0008, 0x103E, "LO", "Volume 0.3 mm");
    element(file, 0x0010, 0x0010, "PN", spec.patientName);
    element(file, 0x0010, 0x0020, "LO", "PID-0042");
    element(file, 0x0010, 0x0040, "CS", "M");
    // std::to_string gives six decimals, so 0.3 is stored as "0.300000".
    const std::string spacing = std::to_string(spec.spacingMM);
    element(file, 0x0018, 0x0050, "DS", spacing);
    element(file, 0x0020, 0x000D, "UI", uidRoot + "1");
    element(file, 0x0020, 0x000E, "UI", uidRoot + "2");
    element(file, 0x0020, 0x0011, "IS", "1");
    element(file, 0x0020, 0x0013, "IS", std::to_string(index + 1));
    // Puts the middle of the slice at the origin in x, and the next line does so in y: -512 x 0.3
    // / 2 = -76.8 mm. In z the slices start at 0, so slice 399 lies at 119.7 mm.
    const std::string corner = std::to_string(-spec.columns * spec.spacingMM / 2.0);
    element(file, 0x0020, 0x0032, "DS",
            corner + "\\" + std::to_string(-spec.rows * spec.spacingMM / 2.0) + "\\" + std::to_string(spec.spacingMM * index));
    element(file, 0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
    element(file, 0x0020, 0x1041, "DS", std::to_string(spec.spacingMM * index));
    us(file, 0x0028, 0x0002, 1);
    element(file, 0x0028, 0x0004, "CS", "MONOCHROME2");
    us(file, 0x0028, 0x0010, static_cast<std::uint16_t>(spec.rows));
    us(file, 0x0028, 0x0011, static_cast<std::uint16_t>(spec.columns));
    element(file, 0x0028, 0x0030, "DS", spacing + "\\" + spacing);
    // 16 bits allocated, 12 stored, high bit 11, unsigned. The pixel values below reach at most
    // 1199, well under the 4095 that 12 bits hold.
    us(file, 0x0028, 0x0100, 16);
    us(file, 0x0028, 0x0101, 12);
    us(file, 0x0028, 0x0102, 11);
    us(file, 0x0028, 0x0103, 0);
    element(file, 0x0028, 0x1050, "DS", "400");
    element(file, 0x0028, 0x1051, "DS", "2000");
    // With slope 1 this maps the stored 24 to -1000 HU (air) and 1000 to 1199 to -24 to 175 HU
    // (soft tissue).
    element(file, 0x0028, 0x1052, "DS", "-1024");
    element(file, 0x0028, 0x1053, "DS", "1");

    // A disc of textured soft tissue (radius 200 of 512 columns) in air; the disc moves by `shiftX` voxels.
    std::string pixels;
    pixels.reserve(static_cast<std::size_t>(spec.rows) * static_cast<std::size_t>(spec.columns) * 2);
    // Keeps the disc in proportion to the width: a series of 256 columns gets a radius of 100
    // pixels.
    const double scale = spec.columns / 512.0;
    for (int y = 0; y < spec.rows; ++y) {
        for (int x = 0; x < spec.columns; ++x) {
            const double r = std::hypot(x - spec.columns / 2.0 - spec.shiftX, y - spec.rows / 2.0);
            // The remainder adds 0 to 199 as texture. Including the slice index changes the
            // pattern from one slice to the next.
            const auto value = static_cast<std::uint16_t>(r < 200 * scale ? 1000 + (x * 7 + y * 3 + index) % 200 : 24);
            put16(pixels, value);
        }
    }
    element(file, 0x7FE0, 0x0010, "OW", pixels);
    return file;
}

} // namespace

const DicomSeriesFixture& DicomSeriesFixture::instance()
{
    // Written once, on the first call, and destroyed at normal program exit, which removes the
    // files.
    static const DicomSeriesFixture fixture;
    return fixture;
}

std::vector<std::filesystem::path> writeSyntheticSeries(const std::filesystem::path& folder,
                                                        const SyntheticSeries& spec, std::int64_t* totalBytes)
{
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < spec.slices; ++i) {
        const std::string bytes = sliceFile(spec, i);
        // Counting from 10000 keeps the names equally long, so sorting by name gives the slice
        // order.
        auto path = folder / ("IM" + std::to_string(10000 + i) + ".dcm");
        // The temporary stream closes at the end of this statement, so each file is complete on
        // disk before the next one is built.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The size is added to what the caller already holds, so the counter must be initialised
        // beforehand.
        if (totalBytes)
            *totalBytes += static_cast<std::int64_t>(bytes.size());
        files.push_back(std::move(path));
    }
    return files;
}

DicomSeriesFixture::DicomSeriesFixture()
{
    // The process id keeps benchmark programs running at the same time out of each other's
    // folders.
    m_folder = std::filesystem::temp_directory_path() / ("quor-bench-series-" + std::to_string(::getpid()));
    // The default spec has to agree with the class constants slices, rows and columns, from which
    // the benchmarks compute the expected sizes.
    m_files = writeSyntheticSeries(m_folder, SyntheticSeries{}, &m_totalBytes);
}

DicomSeriesFixture::~DicomSeriesFixture()
{
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
}

} // namespace quor::bench
