// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/XRayCaptionPrompt.h"

#include "ui/Fonts.h"
#include "ui/QuorButton.h"
#include "xraymode/XRayPalette.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace quor::xraymode {

// Builds the caption dialog and reports the typed text through a signal. The button "Добавить" and
// Return in the field both lead to add(), while "Отмена" only rejects, so nothing is emitted then.
// The dialog is parent of the field and buttons and deletes them with itself.
XRayCaptionPrompt::XRayCaptionPrompt(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Текст на снимке"));
    setWindowModality(Qt::WindowModal);
    applyDarkPalette(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Текст на снимке"), this);
    heading->setFont(ui::uiFont(15, QFont::DemiBold));
    column->addWidget(heading);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Подпись"));
    m_field->setMinimumWidth(260);
    column->addWidget(m_field);
    // Created without a parent; addLayout below hands it to the column, which then owns it.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new ui::QuorButton(QStringLiteral("Отмена"), ui::QuorButtonKind::ghost, this);
    m_add = new ui::QuorButton(QStringLiteral("Добавить"), ui::QuorButtonKind::primary, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_add);
    column->addLayout(buttons);
    connect(m_cancel, &ui::QuorButton::clicked, this, &QDialog::reject);
    connect(m_add, &ui::QuorButton::clicked, this, &XRayCaptionPrompt::add);
    // The kit's buttons are no default push buttons: Return in the field adds as "Добавить" does.
    connect(m_field, &QLineEdit::returnPressed, this, &XRayCaptionPrompt::add);
}

void XRayCaptionPrompt::add()
{
    // Emitted before the dialog closes, so a directly connected receiver runs while the field
    // still exists. Empty text is emitted too.
    emit added(m_field->text());
    accept();
}

} // namespace quor::xraymode
