// SPDX-License-Identifier: LicenseRef-Quor
// The prompt for the access password of CT reception.
#pragma once

#include <QtWidgets/QDialog>

class QLineEdit;
class QPushButton;

namespace quor::shell {

/// "Включить приём КТ": a masked field and "Включить" / "Отмена". The field
/// starts empty and is cleared when the prompt closes, whichever way; the text
/// is handed to `entered` only and kept nowhere. Window-modal over its parent.
class InboxPasswordPrompt : public QDialog {
    Q_OBJECT
public:
    explicit InboxPasswordPrompt(QWidget* parent);

    QLineEdit* field() const { return m_field; }
    QPushButton* enableButton() const { return m_enable; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    /// "Включить" was pressed with this text.
    void entered(const QString& text);

protected:
    void done(int result) override;

private:
    QLineEdit* m_field = nullptr;
    QPushButton* m_enable = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace quor::shell
