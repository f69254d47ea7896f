// SPDX-License-Identifier: LicenseRef-Quor
// System symbols by name, drawn from the icon set compiled into the program.
#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QPainter;

namespace quor::ui {

/// The symbols the screens name ("chevron.down", "xmark", ...), each mapped to an icon
/// of the bundled Tabler set by the table resources/icons/symbols.tsv. Icons are
/// monochrome and take the colour they are drawn in. A name without a mapping draws a
/// visible placeholder (a question mark in a box) and logs once, never a blank.
class Symbols {
public:
    /// Whether `name` has an icon.
    static bool has(const QString& name);
    /// Every mapped symbol name.
    static QStringList names();
    /// The icon at `size` points (the symbol's font size) in `colour`, for a device
    /// pixel ratio; weight thickens the strokes (regular, medium, semibold).
    static QImage image(const QString& name, double size, const QColor& colour,
                        QFont::Weight weight = QFont::Normal, qreal devicePixelRatio = 1.0);
    /// Draws the icon centred in `box`.
    static void paint(QPainter& painter, const QRectF& box, const QString& name, double size,
                      const QColor& colour, QFont::Weight weight = QFont::Normal);
    /// Draws the icon's shape at `size` and `weight` for the primary screen on a worker
    /// thread, so the first frame that shows it only tints it: reading and drawing an
    /// icon's SVG costs a fraction of a millisecond, and a screen shows several. Does
    /// nothing when that shape is ready or on its way. Call from the GUI thread.
    static void prepare(const QString& name, double size, QFont::Weight weight = QFont::Normal);
    /// The side in points of the square a symbol of `size` occupies.
    static double side(double size) { return size * 1.15; }
};

} // namespace quor::ui
