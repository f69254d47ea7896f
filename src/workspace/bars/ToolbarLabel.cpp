// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/ToolbarLabel.h"

#include "ui/Fonts.h"

#include <QtWidgets/QLabel>

namespace quor::workspace {

// Builds a label whose font and colour are set at creation; the colour goes in through a copy of
// the label's own palette, so the other palette roles keep their values.
QLabel* toolbarLabel(const QString& text, double size, const QColor& colour, QWidget* parent, QFont::Weight weight,
                     bool monospaced)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ui::uiFont(size, weight, monospaced));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace quor::workspace
