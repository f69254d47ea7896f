// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/XRayPalette.h"

#include "ui/Palette.h"

#include <QtGui/QPalette>
#include <QtWidgets/QWidget>

namespace quor::xraymode {

// Both helpers only fill in values for the caller. One starts from the widget's current palette,
// replaces the roles listed here and sets the result back, so other roles keep their colours; the
// other packs its arguments into menu row options.
void applyDarkPalette(QWidget* widget)
{
    QPalette palette = widget->palette();
    const QColor text = ui::Palette::quorText();
    const QColor panel = ui::Palette::quorSurfaceRaised();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
        palette.setColor(role, text);
    palette.setColor(QPalette::Window, panel);
    palette.setColor(QPalette::Base, panel);
    palette.setColor(QPalette::AlternateBase, panel);
    palette.setColor(QPalette::Button, ui::Palette::quorPanel());
    palette.setColor(QPalette::Highlight, ui::Palette::quorAccent());
    // These two follow the loop because setColor without a group writes every group, so an earlier
    // dimmed value would be overwritten with full text colour.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, ui::Palette::withOpacity(text, 0.45));
    palette.setColor(QPalette::Disabled, QPalette::Text, ui::Palette::withOpacity(text, 0.45));
    widget->setPalette(palette);
}

ui::QuorMenuItem::Options menuItem(const QString& title, const QString& icon, std::optional<bool> selected)
{
    ui::QuorMenuItem::Options options;
    options.title = title;
    options.icon = icon;
    options.selected = selected;
    return options;
}

} // namespace quor::xraymode
