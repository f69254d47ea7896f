// SPDX-License-Identifier: LicenseRef-Quor
// The dental screen's pane grid, built from the screen's state with every pane wired to its actions.
#pragma once

#include "workspace/panes/PanoramaPane.h"

class QWidget;

namespace quor::workspace {

class DentalView;
class DentalViewModel;

/// The 2 x 2 grid of `view`'s slice panes and fourth pane: each pane is rebuilt from the
/// screen and its model after every change (once per event-loop turn), and its pointer
/// callbacks run the screen's navigation and editing actions.
QWidget* makeDentalPaneGrid(DentalView& view);
/// The panorama pane's inputs for `model`'s markup over `image`, a panorama of `pixelMM`
/// pixels along the model's arch through a slab `slabMM` thick: the picture with its pixel
/// geometry (none without a picture), the implants and the selected one, the finished
/// canals of at least two points, the slab and the volume's height.
PanoramaPane::Inputs panoramaPaneInputs(const DentalViewModel& model, std::optional<core::Uuid> selectedImplantID,
                                        double slabMM, std::optional<QImage> image, double pixelMM);
/// Makes `makeDentalPaneGrid` the screen's pane grid (the program calls it once at start).
void installDentalPaneGrid();

} // namespace quor::workspace
