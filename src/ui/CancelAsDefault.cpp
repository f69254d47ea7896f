// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/CancelAsDefault.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace quor::ui {

// Adds a reject-role button, owned by the box, and returns it so that the caller can compare it
// with clickedButton().
QPushButton* addCancelAsDefault(QMessageBox& box)
{
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    return cancel;
}

} // namespace quor::ui
