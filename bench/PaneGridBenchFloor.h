// SPDX-License-Identifier: LicenseRef-Quor
// The floors that the pane grid benchmark prints beside the grid's frame time.
#pragma once

#include <functional>

namespace quor::bench {

/// Times the MPR renderer's own three images of frame `frame` in ms. The floors take it in
/// turns with their own frames, so that each ratio compares times under the same load of
/// a shared machine. Set by the grid benchmark when there is a GPU; empty otherwise.
extern std::function<double(int frame)> g_rendererInTurns;

/// A floor's mean frame time and the renderer's, taken in turns, in ms (0 until measured).
struct FloorTimes {
    double frameMS = 0.0;
    double rendererMS = 0.0;
};
/// Four GL panes that only clear, in the grid's cells of a 1600 x 1000 window.
extern FloorTimes g_floorWidgetGrid;
/// The same with four native GL windows that present themselves.
extern FloorTimes g_floorNativeGrid;

} // namespace quor::bench
