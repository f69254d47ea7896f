// SPDX-License-Identifier: LicenseRef-Quor
// Conversion of J. Morita OneVolumeViewer volumes (".vol" in a ".SL" study folder)
// into DICOM CT series.
#pragma once

#include "vendor/VendorConversionError.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quor::vendor {

/// A ".vol" file holds three length-prefixed texts (version, header, array type), six
/// index ranges and X x Y x Z signed 16-bit device values with z varying fastest. The
/// converter maps them to HU + 1024 through a table built from the header's
/// calibration keys. Stateless; every operation is safe from any thread.
class MoritaVolume {
public:
    /// The converter's error: a `failure` with this format's prefix, or a file-system error.
    using Failure = VendorConversionError;

    /// Patient and acquisition facts from the study folder's "ver_ctrl.txt" and name.
    struct StudyInfo {
        std::string patient;   ///< DICOM person-name form
        std::string patientID;
        std::string date;      ///< YYYYMMDD or empty
        std::string time;      ///< HHMMSS or empty
        std::string taskID;    ///< identity of the acquisition, part of the UID seed
        bool operator==(const StudyInfo&) const = default;
    };

    /// A validated volume file: its geometry, calibration and where the voxels are.
    struct Layout {
        std::array<std::int32_t, 6> ranges{}; ///< x0, x1, y0, y1, z0, z1 (inclusive)
        int sizeX = 0;
        int sizeY = 0;
        int sizeZ = 0;
        double gridX = 0;
        double gridY = 0;
        double gridZ = 0;
        double a = 0;          ///< device scale
        double b = 0;          ///< device offset
        double huSlope = 0;
        double huIntercept = 0;
        std::size_t voxelsOffset = 0;
    };

    /// Longest text accepted in the volume file's header fields.
    static constexpr std::int64_t maxTextBytes = 1 << 20;

    /// A ".vol" file whose bytes 4 to 19 are "JmVolumeVersion=".
    static bool detect(const std::filesystem::path& file);
    /// A ".pak", ".dat", ".csv" or ".jmd" file up to three levels below a ".SL" folder.
    static bool isCompanionFile(const std::filesystem::path& file);
    /// Converts the volume into DICOM files in `outputFolder`; returns the slice
    /// count. Leaves nothing behind on failure.
    static std::expected<std::int64_t, VendorConversionError> convert(const std::filesystem::path& volumeFile,
                                                                      const std::filesystem::path& outputFolder);
    /// Reads and checks the volume file's texts, ranges, sizes and calibration.
    static std::expected<Layout, VendorConversionError> readLayout(std::span<const std::uint8_t> file);
    /// The number in `<key value="...">` of the header text; nothing unless finite.
    static std::optional<double> tagValue(std::string_view key, std::string_view header);
    /// The 65 536-entry table from stored word to HU + 1024.
    static std::array<std::uint16_t, 65536> valueTable(double a, double b, double huSlope, double huIntercept);
    /// Never fails: what cannot be read stays empty.
    static StudyInfo readStudyInfo(const std::filesystem::path& volumeFile);
    /// Parses the text of a "ver_ctrl.txt" and the study folder's name.
    static StudyInfo studyInfoFrom(std::optional<std::string_view> versionControlBytes, std::string_view folderName);
};

} // namespace quor::vendor
