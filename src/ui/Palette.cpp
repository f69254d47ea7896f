// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Palette.h"

#include <algorithm>
#include <atomic>

namespace quor::ui {

namespace {
// Switches the two dynamic text colours: each call reads this flag afresh, so a colour fetched
// earlier keeps its shade.
std::atomic<bool> g_highContrast{false};
} // namespace

QColor Palette::quorTextTertiary()
{
    return highContrast() ? QColor(196, 204, 216) : QColor(166, 176, 190);
}

QColor Palette::quorTextQuaternary()
{
    return highContrast() ? QColor(170, 180, 195) : QColor(125, 135, 148);
}

QColor Palette::withOpacity(QColor colour, double opacity)
{
    // Scales the present alpha instead of replacing it: 0.8 at 0.6 gives 0.48, clamped to the
    // valid 0...1.
    colour.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    return colour;
}

bool Palette::highContrast()
{
    return g_highContrast.load();
}

void Palette::setHighContrast(bool on)
{
    g_highContrast.store(on);
}

} // namespace quor::ui
