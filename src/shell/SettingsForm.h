// SPDX-License-Identifier: LicenseRef-Quor
// The grouped-form pieces that the Settings window's tabs share.
#pragma once

#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quor::shell {

/// A label in the interface font that wraps.
QLabel* settingsLabel(const QString& text, double size, const QColor& colour, QWidget* parent, bool bold = false);

/// A settings symbol as an icon in the text colour.
QIcon settingsSymbol(const QString& name);

/// Gives `toggle` a box that stands out on the dark panel: a light outline when off,
/// the accent with a white check when on (the platform's box nearly vanished there).
void styleSettingsToggle(QCheckBox* toggle);

/// A scrolling column of sections, each a header, rows and a footer.
class SettingsForm {
public:
    SettingsForm();
    /// The scroll area to put into a tab; owns the form.
    QScrollArea* widget() const { return m_scroll; }
    QWidget* body() const { return m_body; }
    QVBoxLayout* column() const { return m_column; }

    void header(const QString& text);
    QLabel* footer(const QString& text);
    /// A switch with its title and, below it, its help line in the secondary style.
    QCheckBox* switchRow(const QString& title, const QString& help);
    void finish();

private:
    QScrollArea* m_scroll;
    QWidget* m_body;
    QVBoxLayout* m_column;
};

} // namespace quor::shell
