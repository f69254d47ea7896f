// SPDX-License-Identifier: LicenseRef-Quor
// What the detail area of the main window shows: the rules of mode switching.
#pragma once

#include "shell/ViewerModes.h"

#include <QtCore/QObject>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quor::library {
class LibraryStore;
}

namespace quor::shell {

/// The chosen and effective viewer mode of the main window, the study modes visited
/// per series and which screens exist and are active, over the app-wide store.
///
/// Study-mode screens (MPR, Пано, Анатомия, Cephview) live one per open tab and
/// visited mode and are never rebuilt on a switch; overlay screens (Сравнение,
/// ScanView, Рентген) are built on entry and dropped on exit. The model follows
/// the store's tabs, selection and mode requests and writes the mode on display
/// into the store's `currentMode`. `changed` is emitted after every change of what
/// is shown. Main thread only.
class DetailModel : public QObject {
    Q_OBJECT
public:
    DetailModel(library::LibraryStore& store, ModeSwitches switches, QObject* parent = nullptr);

    library::LibraryStore& store() const { return m_store; }

    ViewerMode chosenMode() const { return m_mode; }
    /// E: the chosen mode with its switch applied.
    ViewerMode effective() const { return effectiveMode(m_mode, m_switches); }
    /// D: the study mode a tab displays (E, or the last study mode under an overlay).
    ViewerMode displayedStudyMode() const;
    ViewerMode lastViewerMode() const { return m_lastViewerMode; }
    const ModeSwitches& switches() const { return m_switches; }
    std::vector<ViewerMode> menuModes() const { return shell::menuModes(m_switches); }

    /// Chooses a mode (mode menu, start screen, the study-less ceph screen's close).
    void selectMode(ViewerMode mode);
    /// New switch values; a switched-off chosen mode falls back to MPR as the rules say.
    void setSwitches(const ModeSwitches& switches);

    bool showsStudyArea() const;
    /// The study area takes pointer input only while a study mode is shown.
    bool studyAreaInteractive() const { return isStudyMode(effective()); }
    bool showsStartScreen() const;
    /// The overlay mode shown over everything, if any.
    std::optional<ViewerMode> overlayMode() const;
    bool showsStudylessCeph() const;
    /// The corner controls carry the mode menu (false only in a study tab with every
    /// gated mode switched off) and show at all (not on the start screen).
    bool showsCornerControls() const { return !showsStartScreen(); }
    bool cornerHasModeMenu() const;

    /// The study modes visited in the series' tab (kept across closing the tab).
    std::set<ViewerMode> visitedModes(const std::string& seriesID) const;
    /// The study modes whose screens exist in the tab, in the order MPR, Пано, Анатомия, Cephview.
    std::vector<ViewerMode> builtModes(const std::string& seriesID) const;
    bool isTabSelected(const std::string& seriesID) const;
    /// Whether the tab's host of `mode` is the active one (shown and taking input).
    bool isHostActive(const std::string& seriesID, ViewerMode mode) const;

signals:
    void changed();

private:
    void afterChange();
    void recordVisits();

    library::LibraryStore& m_store;
    ModeSwitches m_switches;
    ViewerMode m_mode = ViewerMode::dental;
    ViewerMode m_lastViewerMode = ViewerMode::dental;
    std::map<std::string, std::set<ViewerMode>> m_visitedModes;
};

} // namespace quor::shell
