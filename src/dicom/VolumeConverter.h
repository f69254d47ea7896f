// SPDX-License-Identifier: LicenseRef-Quor
// A foreign volume format that the folder walk turns into DICOM files.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quor::dicom {

/// One foreign volume format the folder walk recognises and converts into a folder of
/// DICOM files before collecting them. The formats themselves live in a later module
/// (vendor); the walk only knows this record, so dicom never depends on them. Every
/// function is thread-safe and never throws.
struct VolumeConverter {
    /// Whether `file` is this format's main file (the one handed to `convert`).
    using Detect = bool (*)(const std::filesystem::path& file);
    /// Writes the volume's DICOM files into `output`: the number of files, or the
    /// Russian sentence the user reads when the conversion failed.
    using Convert = std::expected<std::int64_t, std::string> (*)(const std::filesystem::path& file,
                                                                 const std::filesystem::path& output);

    std::string_view statusText;        ///< shown while converting ("Перевожу снимок …")
    Detect detect = nullptr;
    Detect isCompanionFile = nullptr;   ///< optional: files read along with a main file
    Convert convert = nullptr;
    /// Optional: the lower-case extension (without the dot) of a file that must lie
    /// in the same folder for `isCompanionFile` to be asked, when that test reads
    /// such a file; the walk then probes the disk only in folders that hold one.
    std::string_view companionsBeside;
};

} // namespace quor::dicom
