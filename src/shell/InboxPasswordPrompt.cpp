// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/InboxPasswordPrompt.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace quor::shell {

// Builds a small modal form whose two buttons go through `accept` and `reject`. Both lead to
// `done`, as do Escape and closing the window, so that one override can hand over the text and
// empty the field on every way out.
InboxPasswordPrompt::InboxPasswordPrompt(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Включить приём КТ"));
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Включить приём КТ"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    column->addWidget(new QLabel(QStringLiteral("Введите пароль."), this));
    m_field = new QLineEdit(this);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setPlaceholderText(QStringLiteral("Пароль"));
    column->addWidget(m_field);
    auto* buttons = new QDialogButtonBox(this);
    m_enable = buttons->addButton(QStringLiteral("Включить"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    m_enable->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

void InboxPasswordPrompt::done(int result)
{
    // The text has to be read before the field is cleared, and a rejected prompt emits nothing.
    if (result == QDialog::Accepted)
        emit entered(m_field->text());
    // Cleared before the base class reports the result, so slots on `finished` or `accepted` find
    // an empty field; take the text from `entered`.
    m_field->clear();
    QDialog::done(result);
}

} // namespace quor::shell
