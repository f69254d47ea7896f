// SPDX-License-Identifier: LicenseRef-Quor
// The two folders the loader benchmark opens: the 400-slice 512 x 512 16-bit series
// uncompressed, and the same slices as JPEG lossless when DCMTK's dcmcjpeg is there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quor::bench {

struct LoaderBenchFolder {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> files;
    std::int64_t totalBytes = 0;
};

/// The uncompressed series (variant 0) or its JPEG lossless copy (variant 1),
/// made on first use; a variant that cannot be made has no files.
const LoaderBenchFolder& loaderBenchFolder(std::int64_t variant);

/// Loads the folder with the DICOM loader (archives unpacked under `workRoot`) and
/// builds the volume of the series the program would open; an error text on failure.
std::optional<std::string> loadAndBuildVolume(const LoaderBenchFolder& input, const std::filesystem::path& workRoot);

} // namespace quor::bench
