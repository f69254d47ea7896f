// SPDX-License-Identifier: LicenseRef-Quor
// Reading a file the user named, up to a limit, without trusting its name.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <vector>

namespace quor::sensor {

/// Why a bounded read failed.
struct PexamorReadFailure {
    bool notRegularFile = false; ///< a folder, a device or a pipe
    int error = 0;               ///< errno of a failed open or read otherwise
};

/// At most `limit` + 1 bytes from the start of `file`: reads loop to the end of the
/// file or one byte past the limit, so a caller tells a too large file apart without
/// reading it whole. The file is opened non-blocking and its type is tested on the
/// opened descriptor, so a pipe cannot hold the caller and the name cannot be
/// swapped between the test and the read.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, PexamorReadFailure>
readBoundedRegularFile(const std::filesystem::path& file, std::size_t limit);

} // namespace quor::sensor
