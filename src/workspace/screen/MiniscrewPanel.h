// SPDX-License-Identifier: LicenseRef-Quor
// The miniscrew panel of the workspace dock and its size editor popover.
#pragma once

#include "workspace/bars/MiniscrewPanelRules.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <vector>

class QLabel;

namespace quor::ui {
class QuorButton;
class QuorControl;
class QuorMenuButton;
class QuorPopover;
} // namespace quor::ui

namespace quor::workspace {

class DentalView;
class DentalViewModel;
class MiniscrewAxisToggle;
class MiniscrewSizeEditor;

/// While the tool is the miniscrew, the dock shows this row: the screw menu ("Новый
/// минивинт" and one entry per screw), the size button that opens the size editor in a
/// popover, and the context row (the direction hint with "Отменить" while a placement is
/// pending; the axis switch, "Проверить траекторию" and the "Действия" menu for a selected
/// screw; else the entry hint). A plan stored for another CBCT geometry shows only its
/// warning. Holds no state of its own: it follows the screen's model (also across a series
/// switch) and calls the screen's miniscrew actions. Main thread.
class MiniscrewPanel : public QWidget {
    Q_OBJECT
public:
    MiniscrewPanel(DentalView& view, QWidget* parent = nullptr);
    ~MiniscrewPanel() override;

    /// The rules' view of the model.
    MiniscrewPanelRules::State state() const;

    QLabel* mismatchWarning() const { return m_warning; }
    ui::QuorMenuButton* screwMenu() const { return m_screwMenu; }
    /// The size button (its accessible name is "Размер минивинта").
    ui::QuorControl* sizeButton() const { return m_sizeButton; }
    QLabel* hintLabel() const { return m_hint; }
    ui::QuorButton* cancelButton() const { return m_cancel; }
    MiniscrewAxisToggle* axisToggle() const { return m_axis; }
    ui::QuorButton* reviewButton() const { return m_review; }
    ui::QuorMenuButton* actionsMenu() const { return m_actions; }
    /// The open size editor, if the popover is shown.
    MiniscrewSizeEditor* sizeEditor() const;

private:
    void followModel(DentalViewModel* model);
    void refresh();
    void syncSizeEditor();

    DentalView& m_view;
    std::vector<QMetaObject::Connection> m_modelConnections;
    QWidget* m_warningRow;
    QLabel* m_warning;
    QWidget* m_main;
    ui::QuorMenuButton* m_screwMenu;
    ui::QuorControl* m_sizeButton;
    QLabel* m_hint;
    ui::QuorButton* m_cancel;
    MiniscrewAxisToggle* m_axis;
    ui::QuorButton* m_review;
    ui::QuorMenuButton* m_actions;
    QPointer<ui::QuorPopover> m_popover;
};

} // namespace quor::workspace
