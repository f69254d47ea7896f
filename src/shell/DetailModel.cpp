// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/DetailModel.h"

#include "library/LibraryStore.h"

#include <algorithm>

namespace quor::shell {

namespace {

// Turns the chosen mode, the switches and the store's open tabs into answers about which screens
// exist and which one is active. Mode, switch and tab changes end in `afterChange`, which writes
// the effective mode to the store, remembers it if it is a study mode, records visits and only
// then emits `changed`, so a listener finds the visits already up to date. The queries work out
// their answers anew on each call.
constexpr ViewerMode studyModes[] = {ViewerMode::dental, ViewerMode::pano, ViewerMode::anatomy, ViewerMode::ceph};

} // namespace

DetailModel::DetailModel(library::LibraryStore& store, ModeSwitches switches, QObject* parent)
    : QObject(parent), m_store(store), m_switches(switches)
{
    connect(&store, &library::LibraryStore::viewerModeRequestTokenChanged, this, [this] {
        if (const auto requested = m_store.requestedViewerMode())
            selectMode(*requested);
    });
    connect(&store, &library::LibraryStore::openTabsChanged, this, [this] { afterChange(); });
    // Visits are recorded for every open tab, not just the selected one, so a new selection
    // changes no state kept here and needs only the signal.
    connect(&store, &library::LibraryStore::selectedSeriesIDChanged, this, [this] { emit changed(); });
    // The signals report later changes only; tabs that are already open and the store's mode are
    // brought in line here.
    afterChange();
}

ViewerMode DetailModel::displayedStudyMode() const
{
    const ViewerMode shown = effective();
    // Under an overlay a tab keeps its last study mode: after pano and then xray this still
    // returns pano, so the covered host stays built.
    return isStudyMode(shown) ? shown : m_lastViewerMode;
}

void DetailModel::selectMode(ViewerMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    afterChange();
}

void DetailModel::setSwitches(const ModeSwitches& switches)
{
    if (switches == m_switches)
        return;
    const ModeSwitches before = m_switches;
    m_switches = switches;
    // X-ray falls back for the whole area; the study modes through the open tabs only,
    // so with no tab a switched-on-again mode comes back.
    if (before.showXRayMode && !switches.showXRayMode && m_mode == ViewerMode::xray)
        m_mode = ViewerMode::dental;
    if (!m_store.openTabs().empty()) {
        if ((m_mode == ViewerMode::pano && !switches.showPanoMode) ||
            (m_mode == ViewerMode::anatomy && !switches.showAnatomyMode) ||
            (m_mode == ViewerMode::ceph && !switches.showCephMode))
            m_mode = ViewerMode::dental;
    }
    afterChange();
}

void DetailModel::afterChange()
{
    const ViewerMode shown = effective();
    if (m_store.currentMode() != shown)
        m_store.setCurrentMode(shown);
    if (isStudyMode(shown))
        m_lastViewerMode = shown;
    recordVisits();
    emit changed();
}

void DetailModel::recordVisits()
{
    const ViewerMode shown = effective();
    if (!isStudyMode(shown))
        return;
    for (const std::string& id : m_store.openTabs())
        m_visitedModes[id].insert(shown);
}

bool DetailModel::showsStudyArea() const
{
    return !m_store.openTabs().empty();
}

bool DetailModel::showsStartScreen() const
{
    const ViewerMode shown = effective();
    return m_store.openTabs().empty() &&
           (shown == ViewerMode::dental || shown == ViewerMode::pano || shown == ViewerMode::anatomy);
}

std::optional<ViewerMode> DetailModel::overlayMode() const
{
    const ViewerMode shown = effective();
    if (isStudyMode(shown))
        return std::nullopt;
    return shown;
}

bool DetailModel::showsStudylessCeph() const
{
    return m_store.openTabs().empty() && effective() == ViewerMode::ceph;
}

bool DetailModel::cornerHasModeMenu() const
{
    if (overlayMode() || showsStudylessCeph())
        return true;
    return m_switches.anyStudyModeSwitchOn();
}

std::set<ViewerMode> DetailModel::visitedModes(const std::string& seriesID) const
{
    const auto it = m_visitedModes.find(seriesID);
    return it == m_visitedModes.end() ? std::set<ViewerMode>{} : it->second;
}

std::vector<ViewerMode> DetailModel::builtModes(const std::string& seriesID) const
{
    const std::set<ViewerMode> visited = visitedModes(seriesID);
    const ViewerMode displayed = displayedStudyMode();
    std::vector<ViewerMode> modes;
    // The displayed mode may be missing from the visits: a tab opened under xray records none, yet
    // with pano as the last study mode it still gets a pano host. Walking the array rather than
    // the set fixes the order.
    for (const ViewerMode mode : studyModes)
        if (mode == displayed || visited.contains(mode))
            modes.push_back(mode);
    return modes;
}

bool DetailModel::isTabSelected(const std::string& seriesID) const
{
    return m_store.selectedSeriesID() == seriesID;
}

bool DetailModel::isHostActive(const std::string& seriesID, ViewerMode mode) const
{
    // `displayedStudyMode` still names a mode under an overlay, so without the last check the
    // covered host would count as active.
    return isTabSelected(seriesID) && mode == displayedStudyMode() && isStudyMode(effective());
}

} // namespace quor::shell
