// SPDX-License-Identifier: LicenseRef-Quor
// The sheet listing the FDI numbers of a series for correction by hand.
#pragma once

#include "workspace/teeth/TeethSheetModel.h"

#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quor::ui {
class QuorButton;
}

namespace quor::workspace {

/// A 340 × 460 dark sheet: the title with the number of labels, one row per label in
/// FDI order (a dot filled for numbers set by hand, the number field, "правка вручную"
/// or the AI badge, a delete button), and "Очистить всё" after a confirmation. A typed
/// number is taken when the field is left or Return pressed; a number that is no FDI
/// tooth is refused with a note and the field shows the stored number again; a number
/// another tooth carries is kept and its field marked. Stores nothing itself: every
/// change goes through `TeethSheetModel` to the workspace. Main thread.
class TeethSheet : public QWidget {
    Q_OBJECT
public:
    TeethSheet(ToothLabelsBinding labels, std::function<void()> onChange, QUndoStack* undoStack = nullptr,
               QWidget* parent = nullptr);

    TeethSheetModel& model() { return m_model; }
    /// Rebuilds the rows from the labels (call when they changed outside the sheet).
    void refresh();
    /// Replaces the confirmation dialog of "Очистить всё" (true: clear).
    void setConfirmClear(std::function<bool()> confirm) { m_confirmClear = std::move(confirm); }
    /// The number field of the row of label `id`, if shown.
    QLineEdit* fieldOf(const core::Uuid& id) const;
    /// The note under the list ("" when none).
    QString notice() const;

signals:
    /// The close button was pressed.
    void dismissed();

private:
    QWidget* makeRow(const teeth::ToothLabel& label);
    void commitField(const core::Uuid& id, QLineEdit* field);
    void changed();
    bool askClear();

    TeethSheetModel m_model;
    std::function<void()> m_onChange;
    std::function<bool()> m_confirmClear;
    QLabel* m_count = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QLabel* m_notice = nullptr;
    ui::QuorButton* m_clear = nullptr;
    std::vector<std::pair<core::Uuid, QLineEdit*>> m_fields;
};

} // namespace quor::workspace
