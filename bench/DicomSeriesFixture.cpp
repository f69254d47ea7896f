// SPDX-License-Identifier: LicenseRef-Quor
#include "DicomSeriesFixture.h"

#include <cmath>
#include <fstream>
#include <unistd.h>

namespace quor::bench {

namespace {

void put16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

bool isLong(const std::string& vr)
{
    return vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN" || vr == "UT";
}

// One explicit VR little-endian element; text is padded to an even length.
void element(std::string& out, std::uint16_t group, std::uint16_t elem, const std::string& vr, std::string value)
{
    if (value.size() % 2)
        value.push_back(vr == "UI" || vr == "OB" ? '\0' : ' ');
    put16(out, group);
    put16(out, elem);
    out += vr;
    if (isLong(vr)) {
        put16(out, 0);
        put32(out, static_cast<std::uint32_t>(value.size()));
    } else {
        put16(out, static_cast<std::uint16_t>(value.size()));
    }
    out += value;
}

void us(std::string& out, std::uint16_t group, std::uint16_t elem, std::uint16_t value)
{
    std::string bytes;
    put16(bytes, value);
    element(out, group, elem, "US", bytes);
}

std::string sliceFile(int index)
{
    const std::string uidRoot = "1.2.826.0.1.3680043.2.1125.99.";
    const std::string sop = uidRoot + "3." + std::to_string(index + 1);
    std::string meta;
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

    element(file, 0x0008, 0x0005, "CS", "ISO_IR 192");
    element(file, 0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY\\AXIAL");
    element(file, 0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2");
    element(file, 0x0008, 0x0018, "UI", sop);
    element(file, 0x0008, 0x0020, "DA", "20240131");
    element(file, 0x0008, 0x0060, "CS", "CT");
    element(file, 0x0008, 0x0070, "LO", "Bench Imaging");
    element(file, 0x0008, 0x1030, "LO", "\xD0\x9A\xD0\xBB\xD0\xBA\xD0\xA2 \xD0\xB3\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xB2\xD1\x8B");
    element(file, 0x0008, 0x103E, "LO", "Volume 0.3 mm");
    element(file, 0x0010, 0x0010, "PN", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\x5E\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD");
    element(file, 0x0010, 0x0020, "LO", "PID-0042");
    element(file, 0x0010, 0x0040, "CS", "M");
    element(file, 0x0018, 0x0050, "DS", "0.3");
    element(file, 0x0020, 0x000D, "UI", uidRoot + "1");
    element(file, 0x0020, 0x000E, "UI", uidRoot + "2");
    element(file, 0x0020, 0x0011, "IS", "1");
    element(file, 0x0020, 0x0013, "IS", std::to_string(index + 1));
    element(file, 0x0020, 0x0032, "DS", "-76.8\\-76.8\\" + std::to_string(0.3 * index));
    element(file, 0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
    element(file, 0x0020, 0x1041, "DS", std::to_string(0.3 * index));
    us(file, 0x0028, 0x0002, 1);
    element(file, 0x0028, 0x0004, "CS", "MONOCHROME2");
    us(file, 0x0028, 0x0010, DicomSeriesFixture::rows);
    us(file, 0x0028, 0x0011, DicomSeriesFixture::columns);
    element(file, 0x0028, 0x0030, "DS", "0.3\\0.3");
    us(file, 0x0028, 0x0100, 16);
    us(file, 0x0028, 0x0101, 12);
    us(file, 0x0028, 0x0102, 11);
    us(file, 0x0028, 0x0103, 0);
    element(file, 0x0028, 0x1050, "DS", "400");
    element(file, 0x0028, 0x1051, "DS", "2000");
    element(file, 0x0028, 0x1052, "DS", "-1024");
    element(file, 0x0028, 0x1053, "DS", "1");

    std::string pixels;
    pixels.reserve(std::size_t{DicomSeriesFixture::rows} * DicomSeriesFixture::columns * 2);
    for (int y = 0; y < DicomSeriesFixture::rows; ++y) {
        for (int x = 0; x < DicomSeriesFixture::columns; ++x) {
            const double r = std::hypot(x - 256.0, y - 256.0);
            const auto value = static_cast<std::uint16_t>(r < 200 ? 1000 + (x * 7 + y * 3 + index) % 200 : 24);
            put16(pixels, value);
        }
    }
    element(file, 0x7FE0, 0x0010, "OW", pixels);
    return file;
}

} // namespace

const DicomSeriesFixture& DicomSeriesFixture::instance()
{
    static const DicomSeriesFixture fixture;
    return fixture;
}

DicomSeriesFixture::DicomSeriesFixture()
{
    m_folder = std::filesystem::temp_directory_path() / ("quor-bench-series-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
    for (int i = 0; i < slices; ++i) {
        const std::string bytes = sliceFile(i);
        auto path = m_folder / ("IM" + std::to_string(10000 + i) + ".dcm");
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        m_totalBytes += static_cast<std::int64_t>(bytes.size());
        m_files.push_back(std::move(path));
    }
}

DicomSeriesFixture::~DicomSeriesFixture()
{
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
}

} // namespace quor::bench
