// SPDX-License-Identifier: LicenseRef-Quor
// The guide window's content: the reference of controls.
#include "ScreenRegistry.h"

#include "guide/GuidePanel.h"

namespace quor::screens {

QUOR_REGISTER_SCREEN("guide-panel", QSize(880, 640),
                     [] { return std::unique_ptr<QWidget>(guide::GuidePanel::makeContent()); }, {});

} // namespace quor::screens
