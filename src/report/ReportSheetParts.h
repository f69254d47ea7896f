// SPDX-License-Identifier: LicenseRef-Quor
// Small pieces the report sheets share: labels, the kit's text colours, dividers, symbols.
#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtCore/QSize>
#include <QtCore/QString>

class QLabel;
class QWidget;

namespace quor::report::sheetparts {

/// A label in a font and colour.
QLabel* label(const QString& text, const QFont& font, const QColor& colour);
/// The kit's secondary and tertiary text (lighter under high contrast).
QColor secondaryText();
QColor tertiaryText();
/// Fills the widget with a colour.
void paintBackground(QWidget& widget, const QColor& colour);
/// A 1 pt vertical line in the divider colour.
QWidget* verticalDivider();
/// A symbol of the icon table at 14 pt medium in the secondary text colour.
QLabel* symbol(const QString& name, double devicePixelRatio);

/// The size of a report sheet: `wanted`, made lower where `available` (the screen less
/// its panels) leaves less height, with room kept for the window's title bar. A 1280 x 720 laptop
/// otherwise lost the bottom of the taller sheets, the tooth report's slice strip with it.
QSize sheetSize(QSize wanted, QSize available);
/// The same on the screen of `parent`'s window, or the primary screen.
QSize sheetSize(QSize wanted, const QWidget* parent);

/// A small indeterminate progress indicator (20 x 20 pt) that turns while shown.
QWidget* spinner();

} // namespace quor::report::sheetparts
