// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/ToothNumberingPanel.h"

#include "ui/Palette.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorStatus.h"
#include "workspace/bars/ToolbarHost.h"
#include "workspace/bars/ToolbarLabel.h"
#include "workspace/bars/ToothNumberingRules.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace quor::workspace {

// Builds the popover's contents once, from the host's state at construction; nothing here
// refreshes the title or the warning when that state changes later. ToothNumberingRules supplies
// the title and the edit count, and a click only sends commands to the host.
ToothNumberingPanel::ToothNumberingPanel(ToolbarHost& host, QWidget* parent) : QWidget(parent)
{
    const auto& state = host.state();
    // The same 300 is passed to heightForWidth at the end, so change both together. With margins
    // of 12 on each side the contents get 276.
    setFixedWidth(300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* number = new ui::QuorPanelButton(ToothNumberingRules::numberButtonTitle(state), QStringLiteral("numbersign"), this);
    number->setAI(true);
    // The click handler keeps this bare pointer, so the host has to outlive the panel. The handler
    // uses nothing of the panel itself.
    ToolbarHost* target = &host;
    connect(number, &ui::QuorControl::clicked, this, [target] {
        target->perform(ToolbarCommand::setDockTeethRun, false);
        target->perform(ToolbarCommand::startTeethNumbering);
    });
    column->addWidget(number, 0, Qt::AlignLeft);
    auto* note = toolbarLabel(QStringLiteral("Номера ставит AI, это занимает около 10 секунд. Сверьте их со снимком: "
                                             "неверный номер можно исправить в списке зубов."),
                              12, ui::Palette::quorTextQuaternary(), this);
    note->setWordWrap(true);
    column->addWidget(note);
    // With no hand-corrected number the optional is empty and the column ends with the note.
    if (const auto warning = numberingRenumberWarning(ToothNumberingRules::userEditCount(state)))
        column->addWidget(new ui::QuorStatusNote(ui::QuorStatus::warn, *warning, 12, this));
    // The wrapped texts take the height they need at the panel's width (a popover
    // sizes itself from the size hint, which knows nothing of wrapping).
    setFixedHeight(column->heightForWidth(300));
}

} // namespace quor::workspace
