// SPDX-License-Identifier: LicenseRef-Quor
// How a window places the scan scene: which session and controller its GL view shows. The
// window makes the view once, updates it whenever the scan or the controller changes and
// dismantles it when the scene leaves its layout.
#pragma once

#include "scanscene/ScanSceneGpuView.h"

class QWidget;

namespace quor::scanscene {

/// A plain value the window builds with what it shows now; it keeps nothing itself.
struct ScanSceneView {
    scanlibrary::ScanSession* session = nullptr;
    ScanSceneController* controller = nullptr;

    /// A new view (no size yet) showing the session from the front, once it has a size.
    ScanSceneGpuView* make(QWidget* parent) const;
    /// Hands the view the controller; the same scan is refreshed in place, another one (or
    /// none) drops the view's running work and rebuilds the scene fitted to the front.
    void update(ScanSceneGpuView& view) const;
    /// Drops the view's running work and releases the controller, unless a newer view took it.
    void dismantle(ScanSceneGpuView& view) const;
};

} // namespace quor::scanscene
