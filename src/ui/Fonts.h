// SPDX-License-Identifier: LicenseRef-Quor
// The interface font at the sizes and weights the views ask for.
#pragma once

#include <QtGui/QFont>

namespace quor::ui {

/// The interface font (Inter, installed by bootstrap) at `size` points, which are
/// device-independent pixels. `monospaced` picks the monospaced face used for
/// readouts, counters and captions.
QFont uiFont(double size, QFont::Weight weight = QFont::Normal, bool monospaced = false);

} // namespace quor::ui
