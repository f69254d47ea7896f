// SPDX-License-Identifier: LicenseRef-Quor
// Tiny CT studies whose every voxel is known, written here and then rewritten by other
// makers' tools (DCMTK, GDCM) the way vendor software and disks deliver them.
#pragma once

#include "../dicom/DicomFileBuilder.h"
#include "core/Vec3.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quor::library::test {

/// The geometry and pixel coding of one synthetic series.
struct ForeignStudy {
    int slices = 12;
    std::uint16_t rows = 10;
    std::uint16_t columns = 14;
    core::Vec3 rowDirection{1, 0, 0};
    core::Vec3 columnDirection{0, 1, 0};
    core::Vec3 origin{-20.0, -30.0, 5.0};
    double rowSpacing = 0.4;    ///< between rows (the first Pixel Spacing value)
    double columnSpacing = 0.5; ///< between columns
    double sliceStep = 0.8;
    bool isSigned = true;
    std::uint16_t bitsAllocated = 16;
    std::uint16_t bitsStored = 16;
    /// The bits above `bitsStored`: overlay bits some writers keep there, or zeros where a
    /// writer does not sign-extend (used only when `bitsStored` is below 16).
    std::uint16_t highBits = 0;
    double slope = 1.0;
    double intercept = 0.0;
    /// Added to the intercept at each further slice, as scanners that rescale per slice do.
    double interceptStep = 0.0;
    /// In an enhanced file: orientation, pixel measures and rescale in every frame's own
    /// functional groups instead of the shared ones.
    bool perFrameGroups = false;
    std::optional<std::int32_t> paddingValue;
    std::string modality = "CT";
    std::string seriesUID = "1.2.826.0.1.3680043.2.1125.77.1";
    int seriesNumber = 3;
    std::string description = "CBCT Axial";
    /// Without it the file carries no position, orientation or Pixel Spacing, only the
    /// detector's Imager Pixel Spacing, as a projection radiograph does.
    bool hasPatientGeometry = true;

    core::Vec3 normal() const { return rowDirection.cross(columnDirection); }

    /// The stored value of voxel (x, y) of the slice at geometric index z (before any
    /// high-bit noise): distinct along every axis so a flip, swap or shift shows.
    std::int32_t storedValue(int x, int y, int z) const
    {
        if (paddingValue && x == 0 && y == 0)
            return *paddingValue;
        if (bitsAllocated == 8)
            return 20 + 9 * x + 7 * y + 3 * z;
        const std::int32_t ramp = 9 * x + 23 * y + 61 * z;
        return isSigned ? -1000 + ramp : 24 + ramp;
    }

    double interceptAt(int z) const { return intercept + interceptStep * z; }
    double expectedHU(int x, int y, int z) const { return slope * storedValue(x, y, z) + interceptAt(z); }
};

/// One slice file of `study` at geometric index `z`, positioned at `position`; `instance`
/// is its Instance Number. An enhanced multi-frame file is `enhancedFile`.
inline std::string foreignSlice(const ForeignStudy& study, int z, const core::Vec3& position, int instance,
                                const std::string& extraElements = {})
{
    using namespace dicom::test;
    const Encoder e;
    auto ds = [](double v) { return std::to_string(v); };
    auto triple = [&](const core::Vec3& v) { return ds(v.x) + "\\" + ds(v.y) + "\\" + ds(v.z); };
    const std::string sop = study.seriesUID + "." + std::to_string(z + 1) + "." + std::to_string(instance);
    const std::size_t samples = std::size_t{study.rows} * study.columns;
    std::string pixels;
    for (std::size_t i = 0; i < samples; ++i) {
        const int x = static_cast<int>(i % study.columns);
        const int y = static_cast<int>(i / study.columns);
        const std::uint32_t low = study.bitsStored < 16 ? (1u << study.bitsStored) - 1u : 0xFFFFu;
        const auto word = static_cast<std::uint16_t>((static_cast<std::uint32_t>(study.storedValue(x, y, z)) & low) |
                                                     (study.highBits & ~low));
        if (study.bitsAllocated == 8) {
            pixels.push_back(static_cast<char>(word & 0xFF));
        } else {
            e.put16(pixels, static_cast<std::uint16_t>(word));
        }
    }
    if (pixels.size() % 2)
        pixels.push_back('\0');
    std::string padding;
    if (study.paddingValue) {
        padding = e.header(0x0028, 0x0120, study.isSigned ? "SS" : "US", 2);
        e.put16(padding, static_cast<std::uint16_t>(*study.paddingValue));
    }
    const std::string dataSet =
        e.element(0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY\\AXIAL") +
        e.element(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2", '\0') + e.element(0x0008, 0x0018, "UI", sop, '\0') +
        e.element(0x0008, 0x0020, "DA", "20240315") + e.element(0x0008, 0x0030, "TM", "101500") +
        e.element(0x0008, 0x0060, "CS", study.modality) + e.element(0x0008, 0x1030, "LO", "CBCT") +
        e.element(0x0008, 0x103E, "LO", study.description) + e.element(0x0010, 0x0010, "PN", "IVANOVA^ANNA") +
        e.element(0x0010, 0x0020, "LO", "P-77") + extraElements +
        (study.hasPatientGeometry ? e.element(0x0018, 0x0050, "DS", ds(study.sliceStep))
                                  : e.element(0x0018, 0x1164, "DS", ds(study.rowSpacing) + "\\" +
                                                                        ds(study.columnSpacing))) +
        e.element(0x0020, 0x000D, "UI", "1.2.826.0.1.3680043.2.1125.77", '\0') +
        e.element(0x0020, 0x000E, "UI", study.seriesUID, '\0') + e.element(0x0020, 0x0010, "SH", "77") +
        e.element(0x0020, 0x0011, "IS", std::to_string(study.seriesNumber)) +
        e.element(0x0020, 0x0013, "IS", std::to_string(instance)) +
        (study.hasPatientGeometry
             ? e.element(0x0020, 0x0032, "DS", triple(position)) +
                   e.element(0x0020, 0x0037, "DS", triple(study.rowDirection) + "\\" + triple(study.columnDirection))
             : std::string()) +
        e.us(0x0028, 0x0002, 1) + e.element(0x0028, 0x0004, "CS", "MONOCHROME2") + e.us(0x0028, 0x0010, study.rows) +
        e.us(0x0028, 0x0011, study.columns) +
        (study.hasPatientGeometry
             ? e.element(0x0028, 0x0030, "DS", ds(study.rowSpacing) + "\\" + ds(study.columnSpacing))
             : std::string()) +
        e.us(0x0028, 0x0100, study.bitsAllocated) + e.us(0x0028, 0x0101, study.bitsStored) +
        e.us(0x0028, 0x0102, static_cast<std::uint16_t>(study.bitsStored - 1)) +
        e.us(0x0028, 0x0103, study.isSigned ? 1 : 0) + padding + e.element(0x0028, 0x1052, "DS", ds(study.interceptAt(z))) +
        e.element(0x0028, 0x1053, "DS", ds(study.slope)) +
        e.header(0x7FE0, 0x0010, study.bitsAllocated == 8 ? "OB" : "OW", static_cast<std::uint32_t>(pixels.size())) +
        pixels;
    return part10(kExplicitLE, dataSet);
}

/// The whole study as one enhanced CT multi-frame file: pixel measures, orientation and
/// rescale in the shared functional groups, each frame's position in its own group.
inline std::string enhancedFile(const ForeignStudy& study)
{
    using namespace dicom::test;
    const Encoder e;
    auto ds = [](double v) { return std::to_string(v); };
    auto triple = [&](const core::Vec3& v) { return ds(v.x) + "\\" + ds(v.y) + "\\" + ds(v.z); };
    std::string pixels;
    for (int z = 0; z < study.slices; ++z)
        for (int y = 0; y < study.rows; ++y)
            for (int x = 0; x < study.columns; ++x)
                e.put16(pixels, static_cast<std::uint16_t>(study.storedValue(x, y, z)));
    const auto orientation = [&] {
        return e.sequence(0x0020, 0x9116,
                          {e.item(e.element(0x0020, 0x0037, "DS",
                                            triple(study.rowDirection) + "\\" + triple(study.columnDirection)))});
    };
    const auto measures = [&] {
        return e.sequence(0x0028, 0x9110,
                          {e.item(e.element(0x0018, 0x0050, "DS", ds(study.sliceStep)) +
                                  e.element(0x0028, 0x0030, "DS", ds(study.rowSpacing) + "\\" + ds(study.columnSpacing)))});
    };
    const auto rescale = [&](int z) {
        return e.sequence(0x0028, 0x9145, {e.item(e.element(0x0028, 0x1052, "DS", ds(study.interceptAt(z))) +
                                                  e.element(0x0028, 0x1053, "DS", ds(study.slope)))});
    };
    // Inside an item the sequences stand in tag order: (0020,9113), (0020,9116), (0028,9110), (0028,9145).
    const std::string shared = e.item(study.perFrameGroups ? std::string() : orientation() + measures() + rescale(0));
    std::vector<std::string> frames;
    for (int z = 0; z < study.slices; ++z) {
        const core::Vec3 position = study.origin + study.normal() * (study.sliceStep * z);
        const std::string place = e.sequence(0x0020, 0x9113, {e.item(e.element(0x0020, 0x0032, "DS", triple(position)))});
        frames.push_back(e.item(study.perFrameGroups ? place + orientation() + measures() + rescale(z) : place));
    }
    const std::string dataSet =
        e.element(0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY\\VOLUME\\NONE") +
        e.element(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2.1", '\0') +
        e.element(0x0008, 0x0018, "UI", study.seriesUID + ".1", '\0') + e.element(0x0008, 0x0020, "DA", "20240315") +
        e.element(0x0008, 0x0060, "CS", study.modality) + e.element(0x0008, 0x1030, "LO", "CBCT") +
        e.element(0x0008, 0x103E, "LO", study.description) + e.element(0x0010, 0x0010, "PN", "IVANOVA^ANNA") +
        e.element(0x0010, 0x0020, "LO", "P-77") +
        e.element(0x0020, 0x000D, "UI", "1.2.826.0.1.3680043.2.1125.77", '\0') +
        e.element(0x0020, 0x000E, "UI", study.seriesUID, '\0') +
        e.element(0x0020, 0x0011, "IS", std::to_string(study.seriesNumber)) + e.element(0x0020, 0x0013, "IS", "1") +
        e.us(0x0028, 0x0002, 1) + e.element(0x0028, 0x0004, "CS", "MONOCHROME2") +
        e.element(0x0028, 0x0008, "IS", std::to_string(study.slices)) + e.us(0x0028, 0x0010, study.rows) +
        e.us(0x0028, 0x0011, study.columns) + e.us(0x0028, 0x0100, 16) + e.us(0x0028, 0x0101, study.bitsStored) +
        e.us(0x0028, 0x0102, static_cast<std::uint16_t>(study.bitsStored - 1)) +
        e.us(0x0028, 0x0103, study.isSigned ? 1 : 0) + e.sequence(0x5200, 0x9229, {shared}) +
        e.sequence(0x5200, 0x9230, frames) +
        e.header(0x7FE0, 0x0010, "OW", static_cast<std::uint32_t>(pixels.size())) + pixels;
    return part10(kExplicitLE, dataSet);
}

/// Whether a tool is on PATH (CI installs DCMTK and GDCM through scripts/bootstrap).
inline bool haveTool(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

/// Runs `command` through the shell, quietly; whether it succeeded.
inline bool runQuietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace quor::library::test
