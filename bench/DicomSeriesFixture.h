// SPDX-License-Identifier: LicenseRef-Quor
// A CBCT-like series on disk for the reader benchmarks: 400 slices of
// 512 x 512 16-bit samples in explicit VR little endian, one file per slice,
// written once per run under the temporary folder and removed at exit; and the
// writer of smaller series of the same kind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quor::bench {

/// The shape of a synthetic CBCT-like series: one patient ("PID-0042"), textured soft tissue
/// in a disc, explicit VR little endian, one file per slice. `uidNumber` tells series apart
/// (each is its own study); `shiftX` moves the disc by that many columns.
struct SyntheticSeries {
    int columns = 512;
    int rows = 512;
    int slices = 400;
    double spacingMM = 0.3;
    int uidNumber = 99;
    std::string studyDate = "20240131";
    double shiftX = 0.0;
    /// The patient's name as stored (PN, UTF-8).
    std::string patientName = "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\x5E\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD";
};

/// Writes the slices of `spec` into `folder` (made when missing); adds their bytes to
/// `totalBytes` when given.
std::vector<std::filesystem::path> writeSyntheticSeries(const std::filesystem::path& folder,
                                                        const SyntheticSeries& spec,
                                                        std::int64_t* totalBytes = nullptr);

class DicomSeriesFixture {
public:
    static constexpr int slices = 400;
    static constexpr int rows = 512;
    static constexpr int columns = 512;

    /// The shared fixture, made on first use.
    static const DicomSeriesFixture& instance();

    const std::vector<std::filesystem::path>& files() const { return m_files; }
    /// Bytes of all files together.
    std::int64_t totalBytes() const { return m_totalBytes; }

    ~DicomSeriesFixture();

private:
    DicomSeriesFixture();

    std::filesystem::path m_folder;
    std::vector<std::filesystem::path> m_files;
    std::int64_t m_totalBytes = 0;
};

} // namespace quor::bench
