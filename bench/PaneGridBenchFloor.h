// SPDX-License-Identifier: LicenseRef-Quor
// The floors that the pane grid benchmark prints beside the grid's frame time.
#pragma once

namespace quor::bench {

/// Mean frame time in ms of four GL panes that only clear, in the grid's cells of a
/// 1600 x 1000 window (0 until measured).
extern double g_floorWidgetGridMS;
/// The same with four native GL windows that present themselves (0 until measured).
extern double g_floorNativeGridMS;

} // namespace quor::bench
