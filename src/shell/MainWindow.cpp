// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/MainWindow.h"

#include "desktop/UserDefaults.h"
#include "library/LibraryStore.h"
#include "library/RecentItems.h"
#include "shell/ContentView.h"
#include "shell/DetailArea.h"
#include "shell/KeepAliveHost.h"
#include "shell/ModeScreens.h"
#include "shell/QuitKeyFilter.h"
#include "shell/StartupTrace.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QScreen>
#include <QtGui/QUndoStack>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <algorithm>

namespace quor::shell {

MainWindow::MainWindow(library::LibraryStore& store, library::RecentItems& recents, const ModeScreens& screens,
                       ModeSwitches switches, QWidget* parent)
    : QMainWindow(parent), m_store(store), m_recents(recents), m_screens(screens)
{
    setWindowTitle(QStringLiteral("Quor"));
    setMinimumSize(680, 520);
    if (const QScreen* where = QGuiApplication::primaryScreen())
        setGeometry(firstStartFrame(where->availableGeometry()));
    else
        resize(1200, 800);
    m_content = new ContentView(store, screens, switches, this);
    setCentralWidget(m_content);
    buildMenus();
    markStartup("menus");
    // The window prefers the dark look, its menu bar included.
    QPalette dark = menuBar()->palette();
    dark.setColor(QPalette::Window, QColor(24, 27, 34));
    dark.setColor(QPalette::Button, QColor(24, 27, 34));
    dark.setColor(QPalette::WindowText, QColor(242, 244, 248));
    dark.setColor(QPalette::ButtonText, QColor(242, 244, 248));
    menuBar()->setPalette(dark);
    menuBar()->setAutoFillBackground(true);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    m_open = file->addAction(QStringLiteral("Открыть КТ…"));
    m_open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(m_open, &QAction::triggered, this, [this] { m_store.openWithPanel(true); });
    m_recentMenu = file->addMenu(QStringLiteral("Открыть недавнее"));
    connect(&m_recents, &library::RecentItems::itemsChanged, this, &MainWindow::rebuildRecentMenu);
    rebuildRecentMenu();
    // The start screen's hint names Ctrl+Shift+O for the recent items: it opens
    // the same list under the "Файл" title.
    m_recentShortcut = new QAction(this);
    m_recentShortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    connect(m_recentShortcut, &QAction::triggered, this, [this, file] {
        const QRect title = menuBar()->actionGeometry(file->menuAction());
        m_recentMenu->popup(menuBar()->mapToGlobal(title.bottomLeft()));
    });
    addAction(m_recentShortcut);
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("Выход"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    // The item's shortcut is blocked while a sheet is over the window; the filter
    // takes the same keys there.
    qApp->installEventFilter(new QuitKeyFilter(*this));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("Правка"));
    // The keys are shown but not bound here: the undo key filter takes them by
    // their physical key, so a Russian layout works and text fields keep theirs.
    m_undo = edit->addAction(QStringLiteral("Отменить"));
    m_redo = edit->addAction(QStringLiteral("Повторить"));
    connect(m_undo, &QAction::triggered, this, [this] { KeepAliveHost::undoInWindow(this, false); });
    connect(m_redo, &QAction::triggered, this, [this] { KeepAliveHost::undoInWindow(this, true); });
    // The items follow the history of the mode on display as it changes, not only when the
    // menu opens: a step can land while the menu is open (the panorama's automatic curve
    // comes from a background job), and a desktop's own menu bar may show the items
    // without asking first. The history in question changes with the mode, the tab and
    // the focus.
    connect(edit, &QMenu::aboutToShow, this, &MainWindow::followUndoStack);
    connect(&m_content->detail(), &DetailArea::screensUpdated, this, &MainWindow::followUndoStack);
    connect(qApp, &QApplication::focusChanged, this, &MainWindow::followUndoStack);
    followUndoStack();
    if (m_screens.showSettings) {
        edit->addSeparator();
        QAction* settings = edit->addAction(QStringLiteral("Настройки…"));
        settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        settings->setMenuRole(QAction::PreferencesRole);
        connect(settings, &QAction::triggered, this, [this] { m_screens.showSettings(); });
    }

    m_help = menuBar()->addMenu(QStringLiteral("Справка"));
    if (m_screens.showGuide) {
        QAction* guide = m_help->addAction(QStringLiteral("Инструкция Quor"));
        connect(guide, &QAction::triggered, this, [this] { m_screens.showGuide(); });
    }
    m_help->menuAction()->setVisible(!m_help->actions().isEmpty());
}

QAction* MainWindow::addUpdateCommand()
{
    QAction* check = m_help->addAction(QStringLiteral("Проверить обновления…"));
    m_help->menuAction()->setVisible(true);
    return check;
}

void MainWindow::followUndoStack()
{
    QUndoStack* stack = KeepAliveHost::undoStackInWindow(this);
    if (stack != m_followedStack) {
        for (const QMetaObject::Connection& connection : m_stackConnections)
            disconnect(connection);
        m_stackConnections.clear();
        m_followedStack = stack;
        if (stack) {
            m_stackConnections = {
                connect(stack, &QUndoStack::canUndoChanged, this, &MainWindow::refreshEditMenu),
                connect(stack, &QUndoStack::canRedoChanged, this, &MainWindow::refreshEditMenu),
                connect(stack, &QUndoStack::undoTextChanged, this, &MainWindow::refreshEditMenu),
                connect(stack, &QUndoStack::redoTextChanged, this, &MainWindow::refreshEditMenu),
            };
        }
    }
    refreshEditMenu();
}

void MainWindow::refreshEditMenu()
{
    QUndoStack* stack = KeepAliveHost::undoStackInWindow(this);
    // The action's name is quoted after the verb, as the platform's own menus word it
    // ("Отменить «Изменить точку»"): the names are themselves verbs and would otherwise
    // run into "Отменить".
    const auto title = [](const QString& verb, const QString& action, const char* keys) {
        return (action.isEmpty() ? verb : verb + QStringLiteral(" «") + action + QStringLiteral("»")) +
               QLatin1Char('\t') + QString::fromLatin1(keys);
    };
    m_undo->setText(title(QStringLiteral("Отменить"), stack ? stack->undoText() : QString(), "Ctrl+Z"));
    m_redo->setText(title(QStringLiteral("Повторить"), stack ? stack->redoText() : QString(), "Ctrl+Shift+Z"));
    m_undo->setEnabled(stack && stack->canUndo());
    m_redo->setEnabled(stack && stack->canRedo());
}

void MainWindow::rebuildRecentMenu()
{
    m_recentMenu->clear();
    const auto& items = m_recents.items();
    if (items.empty()) {
        m_recentMenu->addAction(QStringLiteral("Пусто"))->setEnabled(false);
        return;
    }
    for (const library::RecentItem& item : items) {
        QAction* action = m_recentMenu->addAction(QString::fromStdString(item.title));
        const core::Uuid id = item.id;
        connect(action, &QAction::triggered, this, [this, id] {
            for (const library::RecentItem& current : m_recents.items()) {
                if (current.id == id) {
                    m_store.openURL(m_recents.resolveURL(current), true, true);
                    return;
                }
            }
        });
    }
    m_recentMenu->addSeparator();
    connect(m_recentMenu->addAction(QStringLiteral("Очистить меню")), &QAction::triggered, this,
            [this] { m_recents.clear(); });
}

QRect MainWindow::firstStartFrame(const QRect& available)
{
    // A 1366 x 768 or 1280 x 720 laptop has less room than 1200 x 800 once its panels
    // are taken: the window would open with its bottom (the lower panes, their bars)
    // below the screen's edge, and a window manager that places it as asked leaves it
    // there. What the title bar takes is not known before the window shows, so a tenth
    // of the room is kept free; the minimum size still holds on a smaller screen.
    const QSize wanted(1200, 800);
    const QSize room(available.width() * 9 / 10, available.height() * 9 / 10);
    const QSize size = wanted.boundedTo(room).expandedTo(QSize(680, 520));
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(available.center());
    // On a screen narrower than the minimum the top-left corner stays on it.
    frame.moveTopLeft(QPoint(std::max(frame.left(), available.left()), std::max(frame.top(), available.top())));
    return frame;
}

bool MainWindow::restoreFrame(const desktop::UserDefaults& defaults)
{
    const QVariant stored = defaults.value(QString::fromLatin1(frameKey));
    if (!stored.canConvert<QByteArray>())
        return false;
    // Qt checks the bytes and brings a frame that is off every screen back onto one.
    return restoreGeometry(stored.toByteArray());
}

void MainWindow::saveFrame(desktop::UserDefaults& defaults) const
{
    defaults.setValue(QString::fromLatin1(frameKey), saveGeometry());
}

void MainWindow::bringToFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_canQuit && !m_canQuit()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace quor::shell
