// SPDX-License-Identifier: LicenseRef-Quor
// The main window's viewer modes.
#pragma once

#include <string_view>

namespace quor::library {

/// The modes of the main window, in their fixed order.
enum class ViewerMode { dental, pano, anatomy, ceph, comparison, scanViewer, xray };

/// The mode's title as menus, cards and empty states show it (UTF-8).
constexpr std::string_view modeTitle(ViewerMode mode)
{
    switch (mode) {
    case ViewerMode::dental: return "MPR";
    case ViewerMode::pano: return "Пано";
    case ViewerMode::anatomy: return "Анатомия";
    case ViewerMode::ceph: return "Cephview";
    case ViewerMode::comparison: return "Сравнение";
    case ViewerMode::scanViewer: return "ScanView";
    case ViewerMode::xray: return "Рентген";
    }
    return {};
}

} // namespace quor::library
