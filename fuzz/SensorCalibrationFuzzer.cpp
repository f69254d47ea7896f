// SPDX-License-Identifier: LicenseRef-Quor
// Loads arbitrary bytes as a sensor's calibration archive and as "Calibration.dat": what
// is accepted has one finite, non-negative gain per sample and in-range, unrepeated defects.
#include "sensor/PexamorCalibration.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>

namespace {

void check(const std::vector<float>& gains, const std::vector<int>& list, int bound)
{
    if (gains.size() != quor::sensor::kFrameSamples)
        __builtin_trap();
    std::set<int> seen;
    for (const int index : list)
        if (index < 0 || index >= bound || !seen.insert(index).second)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quor::sensor::PexamorCalibration;
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto calibration = PexamorCalibration::load(bytes, "0123456789ABCDEF01234567")) {
        for (const float gain : calibration->gains)
            if (!std::isfinite(gain) || gain < 0.0f)
                __builtin_trap();
        check(calibration->gains, calibration->defectivePixels, 121'824);
        check(calibration->gains, calibration->defectiveRows, 423);
        check(calibration->gains, calibration->defectiveColumns, 288);
    }
    if (const auto tables = PexamorCalibration::parseCalibrationFile(bytes)) {
        check(tables->gains, tables->defectivePixels, 121'824);
        check(tables->gains, tables->defectiveRows, 423);
        check(tables->gains, tables->defectiveColumns, 288);
    }
    return 0;
}
