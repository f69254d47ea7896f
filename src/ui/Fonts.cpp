// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Fonts.h"

#include <cmath>

namespace quor::ui {

QFont uiFont(double size, QFont::Weight weight, bool monospaced)
{
    QFont font(monospaced ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("Inter"));
    font.setStyleHint(monospaced ? QFont::Monospace : QFont::SansSerif);
    // A monospaced face of the same point size looks larger; the step down keeps its
    // capitals at the height of the interface font's.
    const double pixels = monospaced ? size * 0.92 : size;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace quor::ui
