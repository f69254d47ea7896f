// SPDX-License-Identifier: LicenseRef-Quor
// The anatomy mode's screen as the main window builds it.
#pragma once

#include "shell/ModeScreens.h"

class QWidget;

namespace quor::anatomymode {

/// The anatomy screen of the context's series over the app's library store; it follows
/// its host's activity (pausing its GPU layers while another mode shows) and the patient
/// pill's trailing edge.
QWidget* makeAnatomyModeScreen(const shell::ModeScreenContext& context);

} // namespace quor::anatomymode
