// SPDX-License-Identifier: LicenseRef-Quor
// Titles, kinds and settings switches of the main window's viewer modes.
#pragma once

#include "library/ViewerMode.h"

#include <QtCore/QString>

#include <array>
#include <optional>
#include <vector>

namespace quor::desktop {
class UserDefaults;
}

namespace quor::shell {

using library::ViewerMode;

/// Every mode in declaration order (the order of the mode menu before gating).
inline constexpr std::array<ViewerMode, 7> allViewerModes = {
    ViewerMode::dental, ViewerMode::pano,       ViewerMode::anatomy, ViewerMode::ceph,
    ViewerMode::comparison, ViewerMode::scanViewer, ViewerMode::xray};

/// The mode's user-visible title, which is also its stored identity ("MPR", "Пано", ...).
QString viewerModeTitle(ViewerMode mode);
/// The mode whose title is exactly `title` (letter case counts); nothing otherwise.
std::optional<ViewerMode> viewerModeFromTitle(const QString& title);
/// Study modes show one open study and stay alive per tab; the others are overlays.
bool isStudyMode(ViewerMode mode);
/// Modes still under test carry a "Beta" mark beside their title.
bool hasBetaBadge(ViewerMode mode);

/// The four settings switches that gate modes. Defaults are the fallbacks used
/// when a key was never written nor registered.
struct ModeSwitches {
    bool showPanoMode = false;
    bool showAnatomyMode = true;
    bool showCephMode = false;
    bool showXRayMode = false;

    static constexpr char panoKey[] = "showPanoMode";
    static constexpr char anatomyKey[] = "showAnatomyMode";
    static constexpr char cephKey[] = "showCephMode";
    static constexpr char xrayKey[] = "showXRayMode";

    /// The switches as the defaults hold them now (stored, else registered, else fallback).
    static ModeSwitches read(const desktop::UserDefaults& defaults);

    /// True when a tab should offer the mode menu at all.
    bool anyStudyModeSwitchOn() const { return showPanoMode || showAnatomyMode || showCephMode || showXRayMode; }
    bool operator==(const ModeSwitches&) const = default;
};

/// The mode actually shown for the chosen one: a switched-off mode shows as `dental`.
ViewerMode effectiveMode(ViewerMode chosen, const ModeSwitches& switches);
/// The rows of the mode menu: dental, the switched-on study modes, comparison,
/// scan viewer, then X-ray when switched on.
std::vector<ViewerMode> menuModes(const ModeSwitches& switches);

} // namespace quor::shell
