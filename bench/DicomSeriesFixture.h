// SPDX-License-Identifier: LicenseRef-Quor
// A CBCT-like series on disk for the reader benchmarks: 400 slices of
// 512 x 512 16-bit samples in explicit VR little endian, one file per slice,
// written once per run under the temporary folder and removed at exit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quor::bench {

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
