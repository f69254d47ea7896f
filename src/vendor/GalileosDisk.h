// SPDX-License-Identifier: LicenseRef-Quor
// Conversion of Sirona GALILEOS patient-disk volumes into DICOM CT series.
#pragma once

#include "vendor/VendorConversionError.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor::vendor {

/// A GALILEOS volume lives in a folder "<base>_vol_<digits>" holding a gzip header file
/// of the folder's own name (an "<FBPParams>" text) and one gzip file per slice named
/// header + "_" + k. Stateless; every operation is safe from any thread.
class GalileosDisk {
public:
    /// The converter's error: a `failure` with this format's prefix, or a file-system error.
    using Failure = VendorConversionError;

    /// The header values, validated (sizes 2 to 4096, spacings 0.01 to 5 mm).
    struct Header {
        int volSizeX = 0;
        int volSizeY = 0;
        int volSizeZ = 0;
        double voxelSizeX = 0;
        double voxelSizeY = 0;
        double voxelSizeZ = 0;
        std::string timeStamp; ///< the TimeStamp text as read, empty when missing
    };

    /// Largest inflated header accepted.
    static constexpr std::size_t maxHeaderBytes = 1 << 20;

    /// True for a file named like its folder, "<...>_vol_<digits>", that starts 1F 8B.
    static bool detect(const std::filesystem::path& file);
    /// True for a "gwg" file starting "GWG1", and for the slice and side files of a
    /// volume folder whose header `detect` accepts.
    static bool isCompanionFile(const std::filesystem::path& file);
    /// Converts the volume of the header file into DICOM files in `outputFolder`;
    /// returns the slice count. Leaves nothing behind on failure.
    static std::expected<std::int64_t, VendorConversionError> convert(const std::filesystem::path& headerFile,
                                                                      const std::filesystem::path& outputFolder);

    /// Inflates one gzip stream in one pass. Without `expectedLength` the result may
    /// hold at most 1 MiB; with it, anything but exactly that length is refused.
    static std::expected<std::vector<std::uint8_t>, VendorConversionError>
    gunzip(std::span<const std::uint8_t> compressed, std::optional<std::size_t> expectedLength);
    /// The text between the first "<name>" and the first "</name>" after it.
    static std::optional<std::string_view> tagText(std::string_view name, std::string_view text);
    /// Parses and validates the inflated header text.
    static std::expected<Header, VendorConversionError> parseHeader(std::string_view text);
    /// The patient name taken from the folder that holds the volume folder, skipping
    /// "GWG<8 digits>-<4 digits>" folders; nothing for system and work folders.
    static std::optional<std::string> patientName(const std::filesystem::path& folder);
};

} // namespace quor::vendor
