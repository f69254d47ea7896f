// SPDX-License-Identifier: LicenseRef-Quor
// The brand palette: every colour the dark interface draws with, by name.
#pragma once

#include <QtGui/QColor>

namespace quor::ui {

/// The brand palette. Every screen takes its colours from here by name instead of
/// literal values. Two colours are dynamic: `quorTextTertiary` (and `quorNeutral`,
/// which is the same colour) and `quorTextQuaternary` have brighter variants used
/// while the desktop asks for high contrast (see `setHighContrast`). Main thread.
class Palette {
public:
    static QColor quorBackground() { return {11, 14, 20}; }
    static QColor quorBackgroundTop() { return {13, 19, 34}; }
    static QColor quorSurface() { return {14, 17, 23}; }
    static QColor quorGlassBase() { return {13, 16, 23}; }
    static QColor quorSurfaceRaised() { return {15, 18, 26}; }
    static QColor quorPanel() { return {17, 22, 31}; }
    static QColor quorInkOnAccent() { return {6, 16, 30}; }
    static QColor quorScrim() { return withOpacity({2, 6, 16}, 0.56); }
    static QColor quorText() { return {242, 244, 248}; }
    static QColor quorTextSecondary() { return withOpacity(quorText(), 0.8); }
    static QColor quorTextTertiary();
    static QColor quorTextQuaternary();
    static QColor quorNeutral() { return quorTextTertiary(); }
    static QColor quorAccent() { return {79, 156, 255}; }
    static QColor quorSuccess() { return {153, 242, 153}; }
    static QColor quorWarning() { return {255, 196, 0}; }
    static QColor quorDanger() { return {220, 50, 50}; }
    static QColor quorAxial() { return {140, 191, 255}; }
    static QColor quorSagittal() { return {255, 140, 140}; }
    static QColor quorCoronal() { return {153, 242, 153}; }
    /// Standard yellow, cyan and pink: their dark-appearance values.
    static QColor quorMeasure() { return {255, 214, 10}; }
    static QColor quorNerve() { return {255, 162, 77}; }
    static QColor quorCream() { return {255, 243, 217}; }
    static QColor quorCyan() { return {100, 210, 255}; }
    static QColor quorPink() { return {255, 55, 95}; }
    static QColor quorScanContour() { return {100, 210, 255}; }
    static QColor quorGlowSky() { return {120, 210, 255}; }
    static QColor quorGlowPeach() { return {255, 180, 110}; }
    static QColor quorGlowMint() { return {150, 255, 200}; }
    static QColor quorFillSubtle() { return white(0.05); }
    static QColor quorDivider() { return white(0.07); }
    static QColor quorFill() { return white(0.09); }
    static QColor quorStroke() { return white(0.12); }
    static QColor quorTrack() { return white(0.16); }

    /// White at the given opacity (the plain white of the fills and borders).
    static QColor white(double opacity) { return withOpacity(QColor(255, 255, 255), opacity); }
    /// The colour with its alpha multiplied by `opacity` (0...1).
    static QColor withOpacity(QColor colour, double opacity);

    /// Whether the dynamic colours resolve to their high-contrast variants. Only a dark
    /// high-contrast appearance counts; the interface is always dark, so this follows the
    /// desktop's high-contrast switch.
    static bool highContrast();
    static void setHighContrast(bool on);
};

/// The second set of palette names some screens use, mapped onto `Palette` in this one
/// place so that both sets always agree.
struct QuorPalette {
    static QColor textPrimary() { return Palette::quorText(); }
    static QColor textSoft() { return Palette::quorTextSecondary(); }
    static QColor textSecondary() { return Palette::quorTextTertiary(); }
    static QColor textTertiary() { return Palette::quorTextQuaternary(); }
    static QColor statusUnknown() { return Palette::quorNeutral(); }
    static QColor accent() { return Palette::quorAccent(); }
    static QColor onAccent() { return Palette::quorInkOnAccent(); }
    static QColor amber() { return Palette::quorWarning(); }
    static QColor danger() { return Palette::quorDanger(); }
    static QColor good() { return Palette::quorSuccess(); }
    static QColor panel() { return Palette::quorGlassBase(); }
    static QColor scrim() { return Palette::quorScrim(); }
    static QColor border() { return Palette::quorStroke(); }
    static QColor hairline() { return Palette::quorDivider(); }
    static QColor fieldFill() { return Palette::quorFill(); }
    static QColor subtleFill() { return Palette::quorFillSubtle(); }
    static QColor track() { return Palette::quorTrack(); }
};

} // namespace quor::ui
