// SPDX-License-Identifier: LicenseRef-Quor
// Texts and enabled rules of the filters panel (window/level, slab, projection, filter).
#pragma once

#include "workspace/bars/ToolbarState.h"

#include <QtCore/QString>

#include <vector>

namespace quor::workspace {

/// One window/level chip: its label and window.
struct WindowPreset {
    QString label;
    double level = 0;
    double width = 0;
};

/// The rules of the filters panel, without a window.
class FiltersPanelRules {
public:
    /// The header readout "W <width> · L <centre>", whole numbers.
    static QString windowReadout(const ToolbarState::Window& window);
    /// "Кость", "Мягкие ткани", "Лёгкие" and the volume's own window last.
    static std::vector<WindowPreset> presets(const ToolbarState& state);
    /// "Из файла" when the file's window is exactly the suggested one, else "Авто".
    static QString fourthChipLabel(const ToolbarState& state);
    /// Both centre and width within 1 (strictly).
    static bool chipSelected(const ToolbarState::Window& window, const WindowPreset& preset);
    /// "%.1f мм" of the slab, or "1.0 мм" for a single-voxel slice.
    static QString slabReadout(double slabMM);
    static bool projectionEnabled(const ToolbarState& state) { return state.slabMM > 0; }
    /// The strength in percent, or "—" with the filter off.
    static QString strengthReadout(const ToolbarState& state);
    static bool strengthEnabled(const ToolbarState& state) { return state.filterMode != 0; }
};

} // namespace quor::workspace
