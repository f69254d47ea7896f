// SPDX-License-Identifier: LicenseRef-Quor
// The main window's menus: what is offered, enabled and titled when, and closing.
#include "shell/MainWindow.h"

#include "ShellTestSupport.h"
#include "desktop/UserDefaults.h"
#include "library/RecentItems.h"
#include "shell/ContentView.h"
#include "shell/DetailArea.h"
#include "shell/KeepAliveHost.h"
#include "shell/QuitKeyFilter.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QUndoStack>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <gtest/gtest.h>

namespace quor::shell {
namespace {

// Runs real MainWindow objects on a store, a recent list and a settings file in a temporary
// folder, then reads back their menus, size and closing. titles turns a menu into a list of
// strings, so one comparison covers order, wording, separators and disabled entries. The undo
// tests push commands straight onto a mode host's stack and read the Edit items, either after
// refreshEditMenu or with no refresh at all. The closing tests install a quit guard that counts
// its calls, so the count shows which attempts to close reached it.
QStringList titles(const QMenu& menu)
{
    QStringList out;
    for (QAction* action : menu.actions())
        out << (action->isSeparator() ? QStringLiteral("—") : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return out;
}

// The members depend on their order: m_recents is built on m_defaults, whose file path comes from
// m_dir, so the folder must come first and the list after the settings.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest()
    {
        m_store = test::makeStore(library::LibraryStore::Services{});
        // Stands in for the file dialog: it counts the request and returns an empty optional, as
        // if nothing was chosen, so no dialog blocks the test.
        m_store->setOpenPanel([this] {
            ++m_panels;
            return std::optional<std::filesystem::path>{};
        });
    }

    quor::test::TempDir m_dir;
    desktop::UserDefaults m_defaults{QString::fromStdString((m_dir / "q.conf").string())};
    library::RecentItems m_recents{m_defaults};
    int m_panels = 0;
    std::unique_ptr<library::LibraryStore> m_store;
    // Starts without callbacks. A test sets one before it builds the window that should offer the
    // matching menu.
    ModeScreens m_screens;
};

TEST_F(MainWindowTest, OpensAt1200By800AndOffersOnlyWhatExists)
{
    MainWindow window(*m_store, m_recents, m_screens, test::allSwitchesOn());
    EXPECT_EQ(window.size(), QSize(1200, 800));
    EXPECT_EQ(window.minimumSize(), QSize(680, 520));
    QStringList menus;
    // The bar's action list also holds hidden entries, so a menu counts as offered only when its
    // action is visible.
    for (QAction* menu : window.menuBar()->actions())
        if (menu->isVisible())
            menus << menu->text();
    EXPECT_EQ(menus, (QStringList{QStringLiteral("Файл"), QStringLiteral("Правка")})); // no guide, no feed

    window.openAction()->trigger();
    EXPECT_EQ(m_panels, 1);
    EXPECT_EQ(window.openAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));

    // The callback is set first and a new window built after it; that window shows the help menu,
    // and addUpdateCommand puts its item at the end.
    m_screens.showGuide = [] {};
    MainWindow withGuide(*m_store, m_recents, m_screens, test::allSwitchesOn());
    EXPECT_TRUE(withGuide.helpMenu()->menuAction()->isVisible());
    EXPECT_EQ(titles(*withGuide.helpMenu()), QStringList{QStringLiteral("Инструкция Quor")});
    withGuide.addUpdateCommand();
    EXPECT_EQ(titles(*withGuide.helpMenu()).last(), QStringLiteral("Проверить обновления…"));
}

TEST(MainWindowFrameTest, AFirstStartFitsTheScreenItOpensOn)
{
    struct Case {
        const char* screen;
        QRect available; // the screen less its panels
        QRect frame;
    };
    // The expected size is 1200 by 800, cut to nine tenths of the available area but not below 680
    // by 520, and centred. With 1366 by 741 available from y = 27, nine tenths of the height is
    // 666.9, cut to 666; the width stays 1200 because nine tenths of 1366 is more. The spare 166
    // points put the left edge at 83, and the spare 75 put the top at 27 + 38 = 65.
    const Case cases[] = {
        {"1920 x 1080", QRect(0, 0, 1920, 1080), QRect(360, 140, 1200, 800)},
        {"2560 x 1440 beside a first screen", QRect(1920, 0, 2560, 1440), QRect(2600, 320, 1200, 800)},
        {"1366 x 768 under a 27-point top bar", QRect(0, 27, 1366, 741), QRect(83, 65, 1200, 666)},
        {"1280 x 720 above a 40-point dock", QRect(0, 0, 1280, 680), QRect(64, 34, 1152, 612)},
        {"800 x 560: nine tenths of the height is less than the minimum, which holds", QRect(0, 0, 800, 560),
         QRect(40, 20, 720, 520)},
        {"640 x 480: the minimum holds, the top-left corner stays on it", QRect(0, 0, 640, 480),
         QRect(0, 0, 680, 520)},
    };
    for (const Case& c : cases) {
        const QRect frame = MainWindow::firstStartFrame(c.available);
        EXPECT_EQ(frame, c.frame) << c.screen;
        // A screen smaller than the minimum, such as 640 by 480, cannot contain the 680 by 520
        // frame, so containment is required just where it is possible.
        if (c.available.width() >= 680 && c.available.height() >= 520) {
            EXPECT_TRUE(c.available.contains(frame)) << c.screen;
        }
    }
}

TEST_F(MainWindowTest, TheFrameOfTheLastRunIsRestoredAndAFirstOrUnreadableOneKeepsTheDefault)
{
    {
        MainWindow first(*m_store, m_recents, m_screens, test::allSwitchesOn());
        // Nothing has been saved yet: restoreFrame reports false and leaves the window at its
        // default size.
        EXPECT_FALSE(first.restoreFrame(m_defaults));
        EXPECT_EQ(first.size(), QSize(1200, 800));
        first.resize(1000, 700);
        first.move(60, 40);
        first.saveFrame(m_defaults);
    }
    MainWindow next(*m_store, m_recents, m_screens, test::allSwitchesOn());
    EXPECT_TRUE(next.restoreFrame(m_defaults));
    EXPECT_EQ(next.size(), QSize(1000, 700));

    // Bytes that are not a saved geometry replace the good value under the same key. restoreFrame
    // has to return false and leave the size alone, or a damaged settings file would spoil the
    // window at start.
    m_defaults.setValue(QString::fromLatin1(MainWindow::frameKey), QByteArray("не рамка"));
    MainWindow damaged(*m_store, m_recents, m_screens, test::allSwitchesOn());
    EXPECT_FALSE(damaged.restoreFrame(m_defaults));
    EXPECT_EQ(damaged.size(), QSize(1200, 800));
}

TEST_F(MainWindowTest, RecentItemsSubmenuFollowsTheList)
{
    MainWindow window(*m_store, m_recents, m_screens, test::allSwitchesOn());
    EXPECT_EQ(titles(*window.recentMenu()), QStringList{QStringLiteral("Пусто (off)")});
    // The item added last is listed first. The separator and the clear command are there only
    // while the list has items; an empty list shows one disabled entry instead.
    m_recents.add("/data/КТ Иванов", "КТ Иванов");
    m_recents.add("/data/scan.zip", "scan.zip");
    EXPECT_EQ(titles(*window.recentMenu()), (QStringList{QStringLiteral("scan.zip"), QStringLiteral("КТ Иванов"),
                                                         QStringLiteral("—"), QStringLiteral("Очистить меню")}));
    EXPECT_EQ(window.recentShortcut()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    window.show();
    window.recentShortcut()->trigger();
    EXPECT_TRUE(window.recentMenu()->isVisible());
    window.recentMenu()->hide();
    // The clear command is the last entry. Triggering it empties the list itself, and the menu
    // goes back to the disabled entry without being opened again.
    window.recentMenu()->actions().last()->trigger();
    EXPECT_TRUE(m_recents.items().empty());
    EXPECT_EQ(titles(*window.recentMenu()), QStringList{QStringLiteral("Пусто (off)")});
}

TEST_F(MainWindowTest, UndoItemsNameTheLastActionOfTheModeOnDisplay)
{
    MainWindow window(*m_store, m_recents, m_screens, test::allSwitchesOn());
    window.show();
    m_store->openTab("a");
    window.refreshEditMenu();
    // The part after the tab belongs to the action's text; Qt draws it in the menu's shortcut
    // column.
    EXPECT_EQ(window.undoAction()->text(), QStringLiteral("Отменить\tCtrl+Z"));
    EXPECT_FALSE(window.undoAction()->isEnabled());

    DetailArea& detail = window.content().detail();
    auto* step = new QUndoCommand(QStringLiteral("измерение"));
    // No mode has been selected yet, and the step pushed here still names the undo item, so dental
    // is the mode a newly opened tab displays. The stack owns the pushed command and deletes it.
    detail.host("a", ViewerMode::dental)->undoStack()->push(step);
    window.refreshEditMenu();
    EXPECT_EQ(window.undoAction()->text(), QStringLiteral("Отменить «измерение»\tCtrl+Z"));
    EXPECT_TRUE(window.undoAction()->isEnabled());
    EXPECT_FALSE(window.redoAction()->isEnabled());

    detail.selectMode(ViewerMode::pano); // another mode: its own, empty history
    window.refreshEditMenu();
    EXPECT_FALSE(window.undoAction()->isEnabled());
    detail.selectMode(ViewerMode::dental);
    window.refreshEditMenu(); // as the menu does when it opens
    window.undoAction()->trigger();
    window.refreshEditMenu();
    EXPECT_EQ(window.redoAction()->text(), QStringLiteral("Повторить «измерение»\tCtrl+Shift+Z"));
    EXPECT_TRUE(window.redoAction()->isEnabled());
}

// A step can land without the menu being opened again: the panorama's automatic curve
// arrives from a background job, maybe while the menu is open. The items follow the
// history of the mode on display as it changes, and follow the mode itself.
TEST_F(MainWindowTest, UndoItemsFollowTheHistoryOfTheModeOnDisplayAsItChanges)
{
    MainWindow window(*m_store, m_recents, m_screens, test::allSwitchesOn());
    window.show();
    m_store->openTab("a");
    DetailArea& detail = window.content().detail();
    detail.selectMode(ViewerMode::pano);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.undoAction()->isEnabled());

    // The Edit menu is reached as the parent of its undo action. If that action ever became a
    // submenu or got another parent, the pointer would be null and the assertion below would stop
    // the test.
    QMenu* edit = window.undoAction()->menu() ? nullptr : qobject_cast<QMenu*>(window.undoAction()->parent());
    ASSERT_TRUE(edit);
    edit->popup(window.mapToGlobal(QPoint(10, 10)));
    QCoreApplication::processEvents();
    // refreshEditMenu is not called anywhere in this test, so the text and the enabled state can
    // only change because the window listens to the stack on display.
    detail.host("a", ViewerMode::pano)->undoStack()->push(new QUndoCommand(QStringLiteral("Авто-кривая")));
    EXPECT_TRUE(window.undoAction()->isEnabled()) << "the open menu offers the step that just landed";
    EXPECT_EQ(window.undoAction()->text(), QStringLiteral("Отменить «Авто-кривая»\tCtrl+Z"));
    edit->hide();

    detail.host("a", ViewerMode::pano)->undoStack()->undo();
    EXPECT_FALSE(window.undoAction()->isEnabled());
    EXPECT_TRUE(window.redoAction()->isEnabled());
    EXPECT_EQ(window.redoAction()->text(), QStringLiteral("Повторить «Авто-кривая»\tCtrl+Shift+Z"));

    // Another mode shows its own history, and a step there is followed as well.
    detail.selectMode(ViewerMode::dental);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.redoAction()->isEnabled());
    // This push checks that the window has moved its attention to the dental stack; the redo on
    // the panorama's stack further down checks that it has let go of the old one.
    detail.host("a", ViewerMode::dental)->undoStack()->push(new QUndoCommand(QStringLiteral("Изменить точку")));
    EXPECT_EQ(window.undoAction()->text(), QStringLiteral("Отменить «Изменить точку»\tCtrl+Z"));
    EXPECT_TRUE(window.undoAction()->isEnabled());
    // The panorama's history no longer drives the items.
    detail.host("a", ViewerMode::pano)->undoStack()->redo();
    EXPECT_EQ(window.undoAction()->text(), QStringLiteral("Отменить «Изменить точку»\tCtrl+Z"));
    EXPECT_FALSE(window.redoAction()->isEnabled());
}

TEST_F(MainWindowTest, ClosingAsksTheQuitGuardAndARefusalKeepsTheWindow)
{
    MainWindow window(*m_store, m_recents, m_screens, test::allSwitchesOn());
    window.show();
    bool allow = false;
    int asked = 0;
    // The guard captures allow by reference, so the same guard refuses the first close and accepts
    // the second. The count of 2 shows that a refusal is not remembered and the question is put
    // again.
    window.setQuitGuard([&] {
        ++asked;
        return allow;
    });
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    allow = true;
    EXPECT_TRUE(window.close());
    EXPECT_EQ(asked, 2);
}

// A window-modal sheet (the reports) blocks the window's own shortcuts: Ctrl+Q typed in
// it still asks the quit questions, by the physical key so a Russian layout works too.
TEST_F(MainWindowTest, CtrlQInASheetOverTheWindowQuitsAsTheMenuItemDoes)
{
    MainWindow window(*m_store, m_recents, m_screens, test::allSwitchesOn());
    window.show();
    bool allow = false;
    int asked = 0;
    window.setQuitGuard([&] {
        ++asked;
        return allow;
    });
    // The sheet is a child of the main window, and that ownership sets it apart from the stranger
    // below, which has no parent.
    auto* sheet = new QDialog(&window);
    sheet->setWindowModality(Qt::WindowModal);
    auto* field = new QLineEdit(sheet);
    sheet->open();
    field->setFocus();
    QApplication::setActiveWindow(sheet);
    QWidget stranger; // a window the program's main window does not own
    stranger.show();

    // This QKeyEvent constructor takes a native scan code, which the physical-key check needs.
    // sendEvent delivers at once, so the guard's count can be read straight after the call.
    const auto press = [](QWidget* target, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0);
        QApplication::sendEvent(target, &event);
    };
    constexpr quint32 q = QuitKeyFilter::physicalQScanCode;
    // askedAfter is a running total, so the rows depend on their order: the first three each add
    // one question, and the last three must leave it at 3. A new row in the middle shifts the
    // totals of the rows after it if it asks.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        int askedAfter;
    } presses[] = {
        {Qt::Key_Q, Qt::ControlModifier, q, 1},
        {0x419 /* Й */, Qt::ControlModifier, q, 2},              // Russian layout: the same key
        {Qt::Key_Q, Qt::ControlModifier, 0, 3},                  // no scan code: the key itself
        {Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, q, 3},
        {Qt::Key_Q, Qt::NoModifier, q, 3},                        // typing a letter
        {Qt::Key_W, Qt::ControlModifier, 25, 3},
    };
    for (const auto& p : presses) {
        press(field, p.key, p.modifiers, p.scanCode);
        EXPECT_EQ(asked, p.askedAfter) << p.key << " " << p.modifiers.toInt();
    }
    EXPECT_TRUE(window.isVisible()); // refused: everything stays
    EXPECT_TRUE(sheet->isVisible());
    // The key is the right one, but the window is not the main window's, so the guard is not
    // asked.
    press(&stranger, Qt::Key_Q, Qt::ControlModifier, q);
    EXPECT_EQ(asked, 3);
    {
        // The menu lives in its own block so that it is gone before the last press, which must
        // reach the guard again.
        QMenu menu(sheet); // a menu open over the sheet keeps its keys
        menu.addAction(QStringLiteral("Печать"));
        menu.popup(sheet->geometry().center());
        // Without an open popup the check below would no longer test the menu case.
        ASSERT_TRUE(QApplication::activePopupWidget());
        press(&menu, Qt::Key_Q, Qt::ControlModifier, q);
        EXPECT_EQ(asked, 3);
    }

    allow = true;
    // The same key that was refused before is now accepted, and the window closes although the
    // modal sheet was still open over it.
    press(field, Qt::Key_Q, Qt::ControlModifier, q);
    EXPECT_EQ(asked, 4);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace quor::shell
