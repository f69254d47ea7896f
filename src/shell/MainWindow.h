// SPDX-License-Identifier: LicenseRef-Quor
// The program's one main window with its menu bar.
#pragma once

#include "shell/ViewerModes.h"

#include <QtCore/QPointer>
#include <QtGui/QUndoStack>
#include <QtWidgets/QMainWindow>

#include <functional>
#include <vector>

class QAction;
class QMenu;

namespace quor::desktop {
class UserDefaults;
}

namespace quor::library {
class LibraryStore;
class RecentItems;
}

namespace quor::shell {

class ContentView;
class ModeScreens;

/// The main window titled "Quor": 1200 x 800 on the first start (later starts restore
/// the frame it had when the program last ended), never smaller than 680 x 520,
/// holding the root view. Menus: Файл ("Открыть КТ…" Ctrl+O, "Открыть недавнее",
/// "Выход" Ctrl+Q), Правка (undo and redo of the mode on display, titled after
/// its last action; Settings when present) and Справка (the guide when present,
/// the update check when a feed is set). There is never a second main window.
///
/// Closing the window asks `canQuit` first (the quit questions); a refusal keeps
/// the window open and everything running. Main thread only.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(library::LibraryStore& store, library::RecentItems& recents, const ModeScreens& screens,
               ModeSwitches switches, QWidget* parent = nullptr);
    ~MainWindow() override;

    ContentView& content() const { return *m_content; }
    /// Decides whether the window may close; true when unset.
    void setQuitGuard(std::function<bool()> canQuit) { m_canQuit = std::move(canQuit); }
    /// Adds the update check to the Help menu.
    QAction* addUpdateCommand();

    QMenu* recentMenu() const { return m_recentMenu; }
    /// Ctrl+Shift+O: shows the recent items.
    QAction* recentShortcut() const { return m_recentShortcut; }
    QAction* undoAction() const { return m_undo; }
    QAction* redoAction() const { return m_redo; }
    QAction* openAction() const { return m_open; }
    QMenu* helpMenu() const { return m_help; }
    /// The frame of a first start on a screen with `available` room (panels taken):
    /// 1200 x 800 where nine tenths of the room holds it, smaller where not (down to the
    /// minimum size), centred in the room.
    static QRect firstStartFrame(const QRect& available);
    /// The user-defaults key of the frame kept between starts.
    static constexpr char frameKey[] = "quor.mainWindowFrame";
    /// Takes the frame stored under `frameKey`; false (the first-start size kept) when
    /// there is none or it cannot be read.
    bool restoreFrame(const desktop::UserDefaults& defaults);
    /// Stores the window's frame (its normal one when maximised) under `frameKey`.
    void saveFrame(desktop::UserDefaults& defaults) const;
    /// Brings the window to the front (a second start handed its items over).
    void bringToFront();
    /// Refreshes the undo and redo items from the mode on display.
    void refreshEditMenu();
    /// Takes the history of the mode on display as the one the undo and redo items
    /// follow, and refreshes them.
    void followUndoStack();
    void rebuildRecentMenu();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();

    library::LibraryStore& m_store;
    library::RecentItems& m_recents;
    const ModeScreens& m_screens;
    ContentView* m_content = nullptr;
    QMenu* m_recentMenu = nullptr;
    QAction* m_recentShortcut = nullptr;
    QMenu* m_help = nullptr;
    QAction* m_open = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    QPointer<QUndoStack> m_followedStack;
    std::vector<QMetaObject::Connection> m_stackConnections;
    std::function<bool()> m_canQuit;
};

} // namespace quor::shell
