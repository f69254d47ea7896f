// SPDX-License-Identifier: LicenseRef-Quor
// The plain text labels of the toolbar's bars and panels.
#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtCore/QString>

class QLabel;
class QWidget;

namespace quor::workspace {

/// A label in the interface font at `size` points and `weight` (monospaced on
/// request) drawn in `colour`.
QLabel* toolbarLabel(const QString& text, double size, const QColor& colour, QWidget* parent,
                     QFont::Weight weight = QFont::Normal, bool monospaced = false);

} // namespace quor::workspace
