// SPDX-License-Identifier: LicenseRef-Quor
// The content of the main window: detail area, library sidebar, tab area, drops, notices.
#pragma once

#include "shell/ViewerModes.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <filesystem>
#include <vector>

class QVariantAnimation;

namespace quor::library {
class LibraryStore;
}

namespace quor::shell {

class DetailArea;
class DropHighlight;
class ModeScreens;
class PersistenceAlerts;
class SliceWarningBanner;

/// The main window's root view, back to front: the detail area; while the library
/// is shown a dimming layer (a click hides the library) and the sidebar sliding in
/// from the leading edge in a 330-point glass panel; the tab area (patient pill
/// with one open study, the tab bar with more) 70 points in and 12 down; the drop
/// highlight and the slice-warning banner on top. Ctrl+L toggles the library, and
/// so does every change of the store's `libraryToggleRequest`.
///
/// The whole view takes drops of files and folders. The local files of a drop are
/// first offered to the overlay screen shown when it is a `FileDropTarget` (the
/// X-ray mode takes films); otherwise the first is opened, as a scan or a CT study
/// (`classifyIncoming`); the window switches to the scan viewer only when the scan
/// import left a scan open. Main thread only.
class ContentView : public QWidget {
    Q_OBJECT
public:
    ContentView(library::LibraryStore& store, const ModeScreens& screens, ModeSwitches switches,
                QWidget* parent = nullptr);
    ~ContentView() override;

    DetailArea& detail() const { return *m_detail; }
    bool isLibraryShown() const { return m_showLibrary; }
    void toggleLibrary();
    void hideLibrary();
    QWidget* sidebarPanel() const { return m_sidebarPanel; }
    /// Builds the library sidebar inside its (hidden) panel unless it exists. The
    /// library is hidden at start, so the program builds it just after the window's
    /// first picture; showing the library builds it at the latest.
    void buildSidebar();
    QWidget* tabArea() const { return m_tabArea; }
    SliceWarningBanner* banner() const { return m_banner; }
    /// The failure of an open asked while a study is on screen.
    SliceWarningBanner* failureBanner() const { return m_failureBanner; }
    PersistenceAlerts& persistenceAlerts() const { return *m_alerts; }
    bool isDropTargeted() const { return m_dropTargeted; }

    /// Routes one item (dropped, opened from outside, forwarded by a second start)
    /// to the screen shown when it takes it, else to the scan library or the CT library.
    void openIncoming(const std::filesystem::path& item);
    /// The drop path: the local files to the screen shown when it takes them, else
    /// the first opened; returns whether the drop was accepted (false only for an
    /// empty list).
    bool handleDrop(const std::vector<QUrl>& urls);

    /// Where the tab area ends for the screens below it: pill width + 70 while a
    /// tab area with a measured width is shown, else 0.
    static double patientPillTrailing(bool libraryShown, std::size_t openTabs, double pillWidth);

signals:
    void libraryShownChanged(bool shown);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setLibraryShown(bool shown);
    void rebuildTabArea();
    void layoutChildren();
    void updatePillTrailing();
    void setDropTargeted(bool targeted);
    bool offerToShownScreen(const std::vector<std::filesystem::path>& items);
    void routeIncoming(const std::filesystem::path& item);

    library::LibraryStore& m_store;
    const ModeScreens& m_screens;
    DetailArea* m_detail = nullptr;
    QWidget* m_scrim = nullptr;
    QWidget* m_sidebarPanel = nullptr;
    QWidget* m_sidebar = nullptr;
    QPointer<QWidget> m_tabArea;
    bool m_tabAreaIsBar = false;
    DropHighlight* m_highlight = nullptr;
    SliceWarningBanner* m_banner = nullptr;
    SliceWarningBanner* m_failureBanner = nullptr;
    PersistenceAlerts* m_alerts = nullptr;
    QVariantAnimation* m_slide = nullptr;
    bool m_showLibrary = false;
    bool m_dropTargeted = false;
    double m_pillWidth = 0;
};

} // namespace quor::shell
