// SPDX-License-Identifier: LicenseRef-Quor
// The main window's viewer modes.
#pragma once

namespace quor::library {

/// The modes of the main window, in their fixed order.
enum class ViewerMode { dental, pano, anatomy, ceph, comparison, scanViewer, xray };

} // namespace quor::library
