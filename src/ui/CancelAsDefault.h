// SPDX-License-Identifier: LicenseRef-Quor
// The cancel button of a confirmation that destroys something.
#pragma once

class QMessageBox;
class QPushButton;

namespace quor::ui {

/// Adds "Отмена" to the confirmation of a destructive action and makes it the button
/// that Return and Escape press. Left alone, Qt makes the first button added (the
/// destructive one) the focused default, so a habitual Return deleted a film, a study
/// or every measurement; now the deletion is taken only by a click on its own button.
QPushButton* addCancelAsDefault(QMessageBox& box);

} // namespace quor::ui
