// SPDX-License-Identifier: LicenseRef-Quor
// The prompt for a caption on the picture.
#pragma once

#include <QtWidgets/QDialog>

class QLineEdit;

namespace quor::ui {
class QuorButton;
}

namespace quor::xraymode {

/// "Текст на снимке": a field with the placeholder "Подпись" and the buttons "Добавить"
/// (the default: Return adds) and "Отмена". Either button closes it; "Добавить" hands the
/// field's text to `added` as typed (the caller trims and cuts it). Window-modal over its parent.
class XRayCaptionPrompt : public QDialog {
    Q_OBJECT
public:
    explicit XRayCaptionPrompt(QWidget* parent);

    QLineEdit* field() const { return m_field; }
    ui::QuorButton* addButton() const { return m_add; }
    ui::QuorButton* cancelButton() const { return m_cancel; }

signals:
    void added(const QString& text);

private:
    void add();

    QLineEdit* m_field = nullptr;
    ui::QuorButton* m_add = nullptr;
    ui::QuorButton* m_cancel = nullptr;
};

} // namespace quor::xraymode
