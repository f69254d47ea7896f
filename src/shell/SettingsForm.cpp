// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/SettingsForm.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace quor::shell {

QLabel* settingsLabel(const QString& text, double size, const QColor& colour, QWidget* parent, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ui::uiFont(size, bold ? QFont::DemiBold : QFont::Normal));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QIcon settingsSymbol(const QString& name)
{
    return QIcon(QPixmap::fromImage(ui::Symbols::image(name, 13, ui::Palette::quorText())));
}

SettingsForm::SettingsForm() : m_scroll(new QScrollArea), m_body(new QWidget), m_column(new QVBoxLayout(m_body))
{
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(6);
}

void SettingsForm::header(const QString& text)
{
    m_column->addSpacing(6);
    m_column->addWidget(settingsLabel(text, 12, ui::QuorPalette::textSecondary(), m_body, true));
}

QLabel* SettingsForm::footer(const QString& text)
{
    QLabel* label = settingsLabel(text, 12, ui::QuorPalette::textTertiary(), m_body);
    m_column->addWidget(label);
    return label;
}

QCheckBox* SettingsForm::switchRow(const QString& title, const QString& help)
{
    auto* toggle = new QCheckBox(title, m_body);
    m_column->addWidget(toggle);
    QLabel* helpLine = settingsLabel(help, 12, ui::QuorPalette::textSecondary(), m_body);
    helpLine->setContentsMargins(24, 0, 0, 2);
    m_column->addWidget(helpLine);
    return toggle;
}

void SettingsForm::finish()
{
    m_column->addStretch(1);
    m_scroll->setWidget(m_body);
}

} // namespace quor::shell
