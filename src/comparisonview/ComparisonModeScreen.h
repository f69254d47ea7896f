// SPDX-License-Identifier: LicenseRef-Quor
// The comparison mode's screen as the main window builds it.
#pragma once

#include "shell/ModeScreens.h"

class QWidget;

namespace quor::comparisonview {

class ComparisonWorkspace;

/// The one comparison workspace of the detail area (made on first use, kept for the window's
/// life with its own undo history).
ComparisonWorkspace& detailComparisonWorkspace(QObject& detail);

/// A new comparison screen over the app's store and the detail area's workspace; the screen
/// is rebuilt on each entry into the mode, the workspace and its undo history stay, and while
/// the screen shows the undo keys and the Edit menu act on that history.
QWidget* makeComparisonModeScreen(const shell::ModeScreenContext& context);

} // namespace quor::comparisonview
