// SPDX-License-Identifier: LicenseRef-Quor
// The factory calibration of one intra-oral sensor: per-pixel gains, defect lists,
// capture profile, and its application to a raw frame.
#pragma once

#include "sensor/PexamorRawFrame.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace quor::sensor {

/// A failure of reading or loading a calibration archive, with the sentence the user sees.
struct PexamorCalibrationError {
    enum class Kind {
        archiveTooLarge,     ///< the archive file holds more than 4 MiB, or is no regular file
        missingCalibration,  ///< no "Calibration.dat" entry
        serialMismatch,      ///< no AEC or parameters entry named with the sensor's serial
        unsupportedLayout,   ///< "Calibration.dat" is not laid out as expected
        invalidCoefficients, ///< a gain or a defect index is damaged
        zip,                 ///< the ZIP reader refused the archive; `text` is its sentence
        file,                ///< the archive file could not be read; `text` names why
        cancelled,           ///< the caller stopped the read
    };
    Kind kind = Kind::missingCalibration;
    std::string text;

    static PexamorCalibrationError of(Kind kind);
    friend bool operator==(const PexamorCalibrationError&, const PexamorCalibrationError&) = default;
};

/// Why a frame could not be prepared. No user text: the processing ends the capture.
enum class PexamorPreparationFailure { incompatibleFrame, nonFinitePixel };

/// Calibrated values and the repair mask of one raw frame, both in raw frame order.
struct PexamorPreparedFrame {
    std::vector<float> values;
    std::vector<std::uint8_t> repairMask; ///< 1 marks a sample the correction model replaces
};

/// The parsed tables of "Calibration.dat".
struct PexamorCalibrationTables {
    std::vector<float> gains;
    std::vector<int> defectivePixels;
    std::vector<int> defectiveRows;
    std::vector<int> defectiveColumns;
};

/// Immutable calibration of one sensor. Gains are finite and not negative, one per
/// raw sample; defect lists hold in-range indices without repeats, in file order.
struct PexamorCalibration {
    static constexpr std::uint64_t kArchiveLimit = 4'194'304;
    static constexpr std::size_t kMinimumTableSize = 487'316;

    std::string detectorSerial;
    std::vector<float> gains;
    std::vector<int> defectivePixels;
    std::vector<int> defectiveRows;
    std::vector<int> defectiveColumns;
    /// The archive describes the verified capture profile: AEC entry exactly "0", parameters empty.
    bool supportsTestCapture = false;

    /// The bytes of an archive file, at most `kArchiveLimit`. Reads to the end or one
    /// byte past the limit, so a larger file is refused without being read whole;
    /// a path that is not a regular file (a folder, a device, a pipe) is refused too.
    [[nodiscard]] static std::expected<std::vector<std::uint8_t>, PexamorCalibrationError>
    readArchive(const std::filesystem::path& file, std::stop_token cancel = {});

    /// The calibration stored in `archive` for the sensor `serial` (taken as given).
    [[nodiscard]] static std::expected<PexamorCalibration, PexamorCalibrationError>
    load(std::span<const std::uint8_t> archive, const std::string& serial);

    /// Parses "Calibration.dat"; fails with `unsupportedLayout` or `invalidCoefficients`.
    [[nodiscard]] static std::expected<PexamorCalibrationTables, PexamorCalibrationError>
    parseCalibrationFile(std::span<const std::uint8_t> bytes);

    /// Where the X-ray data live: the application's data folder plus "XRay". Builds the path only.
    static std::filesystem::path xrayDataFolder();
    /// The program's own sensor resources ("Calibration.zip", "CAI.mdl"): share/quor/Pexamor beside the program.
    static std::filesystem::path bundleFolder();

    /// `dataFolder`/"Calibration-" + serial + ".zip" for a serial of exactly 24 characters
    /// 0-9 and A-F; any other serial cannot name a file (`file` with its sentence).
    [[nodiscard]] static std::expected<std::filesystem::path, PexamorCalibrationError>
    storedArchivePath(const std::string& serial, const std::filesystem::path& dataFolder = xrayDataFolder());

    /// The sensor's stored archive when it exists, else the program's own "Calibration.zip"
    /// when that exists, else nothing.
    [[nodiscard]] static std::expected<std::optional<std::filesystem::path>, PexamorCalibrationError>
    archivePath(const std::string& serial, const std::filesystem::path& dataFolder = xrayDataFolder(),
                const std::filesystem::path& bundle = bundleFolder());

    /// The installed "CAI.mdl" when readable, else the program's own, else nothing.
    static std::optional<std::filesystem::path> modelPath(const std::filesystem::path& dataFolder = xrayDataFolder(),
                                                          const std::filesystem::path& bundle = bundleFolder());

    /// Reads and loads an archive the user picked, then stores its bytes unchanged as the
    /// sensor's archive (replacing an earlier one). Nothing is written unless the load
    /// succeeded and no stop was requested.
    [[nodiscard]] static std::expected<PexamorCalibration, PexamorCalibrationError>
    importArchive(const std::filesystem::path& file, const std::string& serial,
                  const std::filesystem::path& dataFolder = xrayDataFolder(), std::stop_token cancel = {});

    /// Applies the gains and marks the samples to repair: saturated ones (unless more
    /// than 1 % are), listed defects, outliers of their 5×5 neighbourhood, then rows
    /// with 72 and columns with 106 marked samples. Pure; single precision.
    [[nodiscard]] std::expected<PexamorPreparedFrame, PexamorPreparationFailure> prepare(const PexamorRawFrame& raw) const;
};

} // namespace quor::sensor
