// SPDX-License-Identifier: LicenseRef-Quor
// The frame every vendor converter writes its volume through: one single-frame DICOM
// CT file per axial slice, with UIDs derived from the source.
#pragma once

#include "core/MappedFile.h"
#include "dicom/DicomWriter.h"
#include "vendor/VendorConversionError.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor::vendor {

/// The per-volume values a converter supplies. Texts are UTF-8 as read from the
/// source; the writer cleans them (control characters, backslashes) and cuts them to
/// their VR's length. An empty optional text means "the source has no value".
struct VendorVolume {
    VendorFormat format = VendorFormat::galileos;
    std::string uidSeed;              ///< text the UIDs are derived from (same source, same text)
    std::uint16_t rows = 0;           ///< samples per column
    std::uint16_t columns = 0;        ///< samples per row
    double rowSpacingMM = 1;          ///< distance between rows
    double columnSpacingMM = 1;       ///< distance between columns
    double sliceSpacingMM = 1;        ///< written as the slice thickness
    double windowCenter = 0;
    double windowWidth = 0;
    double rescaleIntercept = 0;      ///< HU = intercept + slope x stored value
    double rescaleSlope = 1;
    std::string seriesDescription;
    std::string patientName;          ///< DICOM person-name form; written even when empty
    std::string studyDate;            ///< YYYYMMDD or empty
    std::string studyTime;            ///< HHMMSS[.F] or empty
    std::string manufacturer;
    std::string modelName;            ///< written only when not empty
    std::string patientID;
    std::string birthDate;            ///< YYYYMMDD or empty
    std::string sex;                  ///< F, M, O or empty
};

/// The UIDs of one converted volume: base = derivedDicomUID(seed), then ".1" study,
/// ".2" series, ".3" frame of reference, ".4.<n>" the SOP instance of slice n.
struct VendorVolumeUIDs {
    std::string base;
    std::string study;
    std::string series;
    std::string frameOfReference;

    static VendorVolumeUIDs fromSeed(std::string_view seed);
    std::string sopInstance(std::int64_t sliceNumber) const;
};

/// Writes the slices of one converted volume into an output folder, in order, one
/// file at a time (each atomically: temporary file, then rename). Nothing half-done
/// stays behind: unless `finish()` is called, the destructor removes every file this
/// writer wrote, and the output folder itself when the writer created it. Move-only;
/// not thread-safe (one converter call owns it).
class VendorVolumeWriter {
public:
    /// Creates the output folder (with missing parents; an existing folder is fine).
    static std::expected<VendorVolumeWriter, VendorConversionError> create(VendorVolume volume,
                                                                           std::filesystem::path folder);

    VendorVolumeWriter(VendorVolumeWriter&& other) noexcept;
    VendorVolumeWriter& operator=(VendorVolumeWriter&&) = delete;
    VendorVolumeWriter(const VendorVolumeWriter&) = delete;
    VendorVolumeWriter& operator=(const VendorVolumeWriter&) = delete;
    ~VendorVolumeWriter();

    /// Writes slice `sliceNumber` (1-based) at `positionMM` (image position, patient
    /// mm) with rows x columns unsigned 16-bit little-endian samples.
    std::expected<void, VendorConversionError> writeSlice(std::int64_t sliceNumber,
                                                          const std::array<double, 3>& positionMM,
                                                          std::span<const std::uint8_t> pixels);

    /// Makes `finish` refuse the output when the mapped `source`, which slices are read
    /// from, shrank while it was read (its bytes then read as zeros, not the file's).
    void watchSource(std::shared_ptr<const core::MappedFile> source);

    /// Keeps what was written and returns the number of slice files; when a watched
    /// source shrank, the source's read error instead (and the output goes).
    std::expected<std::int64_t, VendorConversionError> finish();

    const VendorVolume& volume() const { return m_volume; }
    const VendorVolumeUIDs& uids() const { return m_uids; }

    /// The bytes of one slice file (what `writeSlice` writes).
    static std::vector<std::uint8_t> sliceFileData(const VendorVolume& volume, const VendorVolumeUIDs& uids,
                                                   std::int64_t sliceNumber, const std::array<double, 3>& positionMM,
                                                   std::span<const std::uint8_t> pixels);
    /// "GAL00001.dcm", "INV00001.dcm", "MOR00001.dcm" or "NNT00001.dcm" for slice 1.
    static std::string sliceFileName(VendorFormat format, std::int64_t sliceNumber);

private:
    VendorVolumeWriter(VendorVolume volume, std::filesystem::path folder, bool createdFolder);
    static dicom::Part10Buffers sliceBuffers(const VendorVolume& volume, const VendorVolumeUIDs& uids,
                                      std::int64_t sliceNumber, const std::array<double, 3>& positionMM,
                                      std::span<const std::uint8_t> pixels);

    VendorVolume m_volume;
    VendorVolumeUIDs m_uids;
    std::filesystem::path m_folder;
    bool m_createdFolder = false;
    bool m_finished = false;
    std::vector<std::filesystem::path> m_written;
    std::vector<std::shared_ptr<const core::MappedFile>> m_sources;
};

/// Maps a source file read-only. Anything but a regular file (a folder, a pipe, a
/// device) is refused before it is opened, so a stray pipe cannot block a conversion.
std::expected<std::shared_ptr<const core::MappedFile>, std::error_code>
mapSourceFile(const std::filesystem::path& file);

/// Up to `count` bytes from the start of a regular file; nothing when it is not one or
/// cannot be opened or read. Never blocks on a pipe; the handle is always closed.
std::optional<std::string> readFilePrefix(const std::filesystem::path& file, std::size_t count);

/// Whether the file's first bytes are exactly `prefix`. False when it cannot be opened
/// or read, or is shorter. Never throws; the handle is always closed.
bool fileStartsWith(const std::filesystem::path& file, std::string_view prefix);

/// Names of the entries of a folder, in the file system's order.
std::expected<std::vector<std::string>, std::error_code> listFolderEntryNames(const std::filesystem::path& folder);

} // namespace quor::vendor
