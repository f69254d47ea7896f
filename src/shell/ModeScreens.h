// SPDX-License-Identifier: LicenseRef-Quor
// Where the screens of other modules plug into the main window.
#pragma once

#include "dicom/DicomSeries.h"
#include "library/ViewerMode.h"
#include "shell/QuitGuard.h"

#include <QtCore/QPointer>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QUndoStack;
class QWidget;

namespace quor::library {
class LibraryStore;
}

namespace quor::shell {

class DetailArea;
class KeepAliveHost;

/// How a scan handed to the program ended in the scan library.
struct ScanImportOutcome {
    /// A scan session is current afterwards (the new scan, or one open before).
    bool sessionCurrent = false;
    /// The scan is already in the library: the scan viewer asks what to do with it.
    bool duplicateHeld = false;
    /// The scan library's sentence for a scan it could not take or open.
    std::optional<std::string> failure;
};

/// What a mode screen is built with. The pointers stay valid for the screen's life:
/// the screen is a child of `host` (when kept alive) inside `detail`.
struct ModeScreenContext {
    library::LibraryStore* store = nullptr;
    /// The tab's series; empty for overlay modes and the study-less ceph screen.
    dicom::DicomSeriesPtr series;
    /// The detail area: `fileHovering`, `selectMode` and the pill inset live there.
    DetailArea* detail = nullptr;
    /// The kept-alive host of a study-mode screen (and the study-less ceph screen);
    /// none for overlay screens, which are rebuilt on each entry.
    KeepAliveHost* host = nullptr;
    /// The mode's own undo history (the host's); none for overlay screens.
    QUndoStack* undoStack = nullptr;
    /// The screen's close action (the study-less ceph screen returns to MPR); may be empty.
    std::function<void()> onClose;
};

/// Makes a screen; the caller parents and owns the widget it returns. A factory
/// may return nullptr, which shows the empty state as if none were registered.
using ScreenFactory = std::function<QWidget*(const ModeScreenContext&)>;
/// Makes a widget over the store alone (sidebar, tab bar, start screen).
using StoreWidgetFactory = std::function<QWidget*(library::LibraryStore&, DetailArea*)>;

/// The app-wide table of screen factories, filled by the program before the main
/// window is built. Modules that are not linked leave their entries empty and the
/// shell shows an empty state in their place. Main thread only.
class ModeScreens {
public:
    static ModeScreens& shared();

    void setModeScreen(library::ViewerMode mode, ScreenFactory factory);
    const ScreenFactory& modeScreen(library::ViewerMode mode) const;

    /// The start screen, shown while no study is open.
    StoreWidgetFactory startScreen;
    /// The library sidebar (placed 330 points wide in its glass panel).
    StoreWidgetFactory sidebar;
    /// The tab bar shown with two or more open studies; its "Библиотека…" item
    /// calls the `openLibrary` it is made with.
    std::function<QWidget*(library::LibraryStore&, std::function<void()> openLibrary)> tabBar;
    /// The application menu button of the corner controls (mark size 38).
    std::function<QWidget*()> appMenuButton;
    /// Imports an intra-oral scan (file, folder or ZIP) into the scan library and
    /// calls `done` on the main thread with how it ended. Empty while no scan library
    /// is part of the program.
    std::function<void(const std::filesystem::path&, std::function<void(ScanImportOutcome)> done)> importScan;
    /// Shows the in-app guide; the Help menu offers it only when set.
    std::function<void()> showGuide;
    /// Shows the Settings window (Ctrl+,); offered only when set.
    std::function<void()> showSettings;
    /// What the quit questions look at (sensor, uploads, this run's changes).
    QuitServices quit;
    /// Called once after the window's first paint with the app-wide store: services
    /// that run for the whole program start here (the inbox's receiver).
    std::function<void(library::LibraryStore&)> storeReady;

private:
    std::array<ScreenFactory, 7> m_modeScreens;
};

} // namespace quor::shell
