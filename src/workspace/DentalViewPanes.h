// SPDX-License-Identifier: LicenseRef-Quor
// The dental screen's pane grid, built from the screen's state with every pane wired to its actions.
#pragma once

class QWidget;

namespace quor::workspace {

class DentalView;

/// The 2 x 2 grid of `view`'s slice panes and fourth pane: each pane is rebuilt from the
/// screen and its model after every change (once per event-loop turn), and its pointer
/// callbacks run the screen's navigation and editing actions.
QWidget* makeDentalPaneGrid(DentalView& view);
/// Makes `makeDentalPaneGrid` the screen's pane grid (the program calls it once at start).
void installDentalPaneGrid();

} // namespace quor::workspace
