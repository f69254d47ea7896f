// SPDX-License-Identifier: LicenseRef-Quor
// A sensor frame of resources/models/sensor_frame_phantom.py: what the sensor
// delivered, the calibration that goes with it and the undamaged truth.
#pragma once

#include "sensor/PexamorCalibration.h"
#include "sensor/PexamorRawFrame.h"

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quor::caieval {

struct CaiFrameFile {
    std::string tag;                    ///< the damage the generator drew, e.g. "row column band-offset"
    sensor::PexamorRawFrame raw;        ///< the damaged frame as read out
    sensor::PexamorCalibration calibration;
    std::vector<float> truth;           ///< the undamaged raw frame times the gains, in counts
};

/// Reads one "frame-<seed>.qcf" (zlib over the generator's layout).
[[nodiscard]] std::expected<CaiFrameFile, std::string> readCaiFrameFile(const std::filesystem::path& file);

} // namespace quor::caieval
