// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/CephRuler.h"

#include <cmath>
#include <cstdio>

namespace quor::volume {

namespace {
// Far beyond any screen; keeps a nonsensical scale from making a huge list.
constexpr double kMaxTicks = 100'000.0;

// The value truncated toward zero, as a plain decimal integer ("-0" never appears).
std::string wholeNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", std::trunc(value) + 0.0);
    return text;
}
} // namespace

std::vector<CephRuler::Tick> CephRuler::ticks(double lengthPixels, double pixelsPerMM)
{
    if (!(pixelsPerMM > 0.0) || !std::isfinite(pixelsPerMM) || !(lengthPixels > 0.0) || !std::isfinite(lengthPixels))
        return {};
    const double lengthMM = lengthPixels / pixelsPerMM;
    if (!(lengthMM >= 0.0))
        return {};
    const double count = std::min(std::floor(lengthMM / 10.0), kMaxTicks);
    std::vector<Tick> result;
    result.reserve(static_cast<std::size_t>(count) + 1);
    for (int k = 0; 10.0 * k <= lengthMM && k <= static_cast<int>(kMaxTicks); ++k) {
        const double mm = 10.0 * k;
        result.push_back({mm, static_cast<float>(mm * pixelsPerMM), std::fmod(mm, 50.0) < 0.5});
    }
    return result;
}

std::string CephRuler::label(double slabMM)
{
    if (slabMM == 0.0)
        return "Полный объём";
    if (slabMM == 20.0 || slabMM == 40.0 || slabMM == 60.0 || slabMM == 100.0)
        return "Центральный слой " + wholeNumber(slabMM) + " мм";
    return wholeNumber(slabMM) + " мм";
}

} // namespace quor::volume
