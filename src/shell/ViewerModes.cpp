// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/ViewerModes.h"

#include "desktop/UserDefaults.h"

namespace quor::shell {

// Converts viewer modes to and from their titles, sorts them into kinds and applies the settings
// switches that hide some of them. A title is looked up by running viewerModeTitle over
// allViewerModes, so both directions share one source. ModeSwitches::read takes a snapshot of the
// settings, effectiveMode turns a switched-off mode into dental, and menuModes asks effectiveMode
// about each mode, so the menu and the shown mode follow one rule.
QString viewerModeTitle(ViewerMode mode)
{
    const std::string_view title = library::modeTitle(mode);
    return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

std::optional<ViewerMode> viewerModeFromTitle(const QString& title)
{
    for (const ViewerMode mode : allViewerModes)
        if (viewerModeTitle(mode) == title)
            return mode;
    return std::nullopt;
}

bool isStudyMode(ViewerMode mode)
{
    return mode == ViewerMode::dental || mode == ViewerMode::pano || mode == ViewerMode::anatomy ||
           mode == ViewerMode::ceph;
}

bool hasBetaBadge(ViewerMode mode)
{
    return mode != ViewerMode::dental && mode != ViewerMode::comparison;
}

ModeSwitches ModeSwitches::read(const desktop::UserDefaults& defaults)
{
    // The fallback applies only when the key yields no value; a stored false stays false, even for
    // showAnatomyMode, whose fallback is true.
    const auto flag = [&defaults](const char* key, bool fallback) {
        const QVariant value = defaults.value(QString::fromLatin1(key));
        return value.isValid() ? value.toBool() : fallback;
    };
    ModeSwitches switches;
    switches.showPanoMode = flag(panoKey, false);
    switches.showAnatomyMode = flag(anatomyKey, true);
    switches.showCephMode = flag(cephKey, false);
    switches.showXRayMode = flag(xrayKey, false);
    return switches;
}

ViewerMode effectiveMode(ViewerMode chosen, const ModeSwitches& switches)
{
    switch (chosen) {
    case ViewerMode::pano: return switches.showPanoMode ? chosen : ViewerMode::dental;
    case ViewerMode::anatomy: return switches.showAnatomyMode ? chosen : ViewerMode::dental;
    case ViewerMode::ceph: return switches.showCephMode ? chosen : ViewerMode::dental;
    case ViewerMode::xray: return switches.showXRayMode ? chosen : ViewerMode::dental;
    // Dental, comparison and scanViewer have no switch. Dental has to stay ungated because it is
    // the replacement for the others.
    default: return chosen;
    }
}

std::vector<ViewerMode> menuModes(const ModeSwitches& switches)
{
    std::vector<ViewerMode> modes;
    for (const ViewerMode mode : allViewerModes)
        if (effectiveMode(mode, switches) == mode)
            modes.push_back(mode);
    return modes;
}

} // namespace quor::shell
