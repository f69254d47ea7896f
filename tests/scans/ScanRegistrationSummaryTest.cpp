// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanRegistrationSummary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::scans {
namespace {

using core::ScanRegistrationResult;

// Fixes the wording and the verdicts of the summary that a user reads after a registration. The
// counts in SurfaceQuality are points sampled, points within 1 mm and points within 3 mm, followed
// by the RMS and the maximum. The warning to check the position on screen closes the text whatever
// the verdict.
TEST(ScanRegistrationSummary, RatesTheSurfaceCheck)
{
    ScanRegistrationResult result;
    const std::string caution = "Совмещение приблизительное. Перед применением проверьте положение на экране.";
    EXPECT_EQ(registrationQualitySummary(result), "Оценка по поверхности недоступна. " + caution);
    // 900 of 1000 gives 90.0%, and 1000 - 980 leaves the 20 points beyond 3 mm.
    ScanRegistrationResult::SurfaceQuality q{1000, 900, 980, 0.42f, 2.71f};
    result.surfaceQuality = q;
    EXPECT_EQ(registrationQualitySummary(result),
              "Требуется проверка. 90.0% точек в пределах 1 мм. В пределах 3 мм RMS 0.42 мм, максимум 2.71 мм. За "
              "пределами 3 мм — 20 из 1000 точек. "
                  + caution);
    result.surfaceQuality = ScanRegistrationResult::SurfaceQuality{10, 10, 10, 0.3f, 0.5f};
    EXPECT_TRUE(registrationQualitySummary(result).starts_with("Хорошее совпадение. 100.0% "));
    // The RMS is as good as before, so the 90% share alone costs the good verdict.
    result.surfaceQuality = ScanRegistrationResult::SurfaceQuality{10, 9, 10, 0.3f, 0.5f};
    EXPECT_TRUE(registrationQualitySummary(result).starts_with("Требуется проверка. "));
    // Here the share is perfect and the RMS of exactly 0.5 is what rules out a good match.
    result.surfaceQuality = ScanRegistrationResult::SurfaceQuality{10, 10, 10, 0.5f, 0.9f};
    EXPECT_TRUE(registrationQualitySummary(result).starts_with("Требуется проверка. "));
    result.surfaceQuality = ScanRegistrationResult::SurfaceQuality{10, 2, 10, 0.51f, 0.9f};
    EXPECT_TRUE(registrationQualitySummary(result).starts_with("Низкая точность. "));
    // With no point within 3 mm there is no RMS or maximum to print, so a different sentence
    // replaces them.
    result.surfaceQuality = ScanRegistrationResult::SurfaceQuality{10, 0, 0, std::nullopt, std::nullopt};
    EXPECT_EQ(registrationQualitySummary(result),
              "В пределах 3 мм соответствий нет. 0.0% точек в пределах 1 мм. " + caution);
    // No samples at all: the share reads 0.0, never "nan".
    result.surfaceQuality = ScanRegistrationResult::SurfaceQuality{0, 0, 0, std::nullopt, std::nullopt};
    EXPECT_EQ(registrationQualitySummary(result),
              "В пределах 3 мм соответствий нет. 0.0% точек в пределах 1 мм. " + caution);
    // An rms that is not a number is no verdict of accuracy either way.
    result.surfaceQuality = ScanRegistrationResult::SurfaceQuality{10, 10, 10, std::nanf(""), 0.4f};
    EXPECT_TRUE(registrationQualitySummary(result).starts_with("Требуется проверка. 100.0% "));
}

} // namespace
} // namespace quor::scans
