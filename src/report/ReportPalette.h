// SPDX-License-Identifier: LicenseRef-Quor
// The fixed colours of printed report pages (white paper, light scheme).
#pragma once

#include <QtGui/QColor>

namespace quor::report {

/// The colours every report page draws with, whatever the interface's appearance.
struct ReportPalette {
    static QColor accent() { return QColor::fromRgbF(0.2F, 0.42F, 0.74F); }
    static QColor ink() { return QColor::fromRgbF(0.1F, 0.11F, 0.13F); }
    static QColor muted() { return QColor::fromRgbF(0.42F, 0.44F, 0.48F); }
    static QColor rule() { return QColor::fromRgbF(0.0F, 0.0F, 0.0F, 0.12F); }
    static QColor warning() { return QColor::fromRgbF(0.78F, 0.55F, 0.0F); }
    static QColor danger() { return QColor::fromRgbF(0.78F, 0.16F, 0.16F); }
    static QColor ok() { return QColor::fromRgbF(0.15F, 0.55F, 0.3F); }

    /// 0 ok, 1 warning, 2 danger; any other level muted.
    static QColor levelColor(int level)
    {
        switch (level) {
        case 0:
            return ok();
        case 1:
            return warning();
        case 2:
            return danger();
        default:
            return muted();
        }
    }
    /// `colour` at `opacity` (0...1).
    static QColor withOpacity(QColor colour, double opacity)
    {
        colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
        return colour;
    }
};

} // namespace quor::report
