// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/ShellApplication.h"

#include "desktop/BackgroundTask.h"
#include "desktop/GpuContext.h"
#include "desktop/UserDefaults.h"
#include "library/ImportPipeline.h"
#include "library/LibraryStore.h"
#include "library/RecentItems.h"
#include "platform/ExportFile.h"
#include "shell/ContentView.h"
#include "shell/DetailArea.h"
#include "shell/GuideHint.h"
#include "shell/InstanceChannel.h"
#include "shell/LazyIconStyle.h"
#include "shell/MainWindow.h"
#include "shell/ModeScreens.h"
#include "shell/ModeSwitchWatcher.h"
#include "shell/OpenPanel.h"
#include "shell/ProgramStart.h"
#include "shell/QuitGuard.h"
#include "shell/SettingsWindow.h"
#include "shell/StartupTrace.h"
#include "shell/TerminationSignals.h"
#include "shell/UpdateChecker.h"
#include "ui/QuorAppMenuButton.h"
#include "ui/QuorMenuList.h"

#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <functional>
#include <thread>
#include <vector>
#include <QtGui/QFileOpenEvent>
#include <QtGui/QFontDatabase>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

namespace quor::shell {

namespace {

/// Open-document events of the desktop go to the one main window like a drop.
class FileOpenFilter : public QObject {
public:
    FileOpenFilter(MainWindow& window, QObject* parent) : QObject(parent), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::FileOpen)
            return QObject::eventFilter(watched, event);
        const QString file = static_cast<QFileOpenEvent*>(event)->file();
        if (!file.isEmpty()) {
            m_window.bringToFront();
            m_window.content().openIncoming(std::filesystem::path(file.toStdString()));
        }
        return true;
    }

private:
    MainWindow& m_window;
};

/// Says "painted" on standard output at the main window's first paint and ends the
/// run: the start-up benchmark measures start to first frame with it
/// (QUOR_QUIT_AFTER_FIRST_PAINT=1).
/// Runs its actions once, right after the main window's first paint, so work that the
/// first picture does not need (loading the GL driver, the benchmark's report) never
/// delays it.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(const QWidget& window, std::vector<std::function<void()>> actions, QObject* parent)
        : QObject(parent), m_window(window), m_actions(std::move(actions))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (event->type() == QEvent::Paint && !m_done && widget && widget->window() == &m_window) {
            m_done = true;
            markStartup("first paint");
            // After the paint event has been handled, not inside it.
            QTimer::singleShot(0, this, [this] {
                markStartup("after first paint");
                for (const auto& action : m_actions)
                    action();
                markStartup("after-paint actions done");
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QWidget& m_window;
    std::vector<std::function<void()>> m_actions;
    bool m_done = false;
};

/// Offers "Проверить обновления…" when a feed is set; the result is told in an alert.
void installUpdateCommand(MainWindow& window, const desktop::UserDefaults& defaults)
{
    const auto feed = UpdateChecker::feedFrom(defaults.stringValue(QString::fromLatin1(UpdateChecker::feedKey)));
    if (!feed)
        return;
    auto* checker = new UpdateChecker(*feed, QCoreApplication::applicationVersion(), &window);
    QAction* command = window.addUpdateCommand();
    QObject::connect(command, &QAction::triggered, checker, &UpdateChecker::checkForUpdates);
    QObject::connect(checker, &UpdateChecker::canCheckForUpdatesChanged, command, &QAction::setEnabled);
    QObject::connect(checker, &UpdateChecker::finished, &window, [&window](const UpdateChecker::Outcome& outcome) {
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Обновления"), outcome.message,
                                    QMessageBox::Ok, &window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
}

/// The shell's own Settings window and application menu button, wired to the
/// guide hint: the hint is offered only when a guide exists to open, and any
/// way of opening the guide ends it.
void installShellScreens(ModeScreens& screens, library::LibraryStore& store)
{
    screens.showSettings = [&store] { SettingsWindow::showShared(store); };
    if (screens.showGuide) {
        screens.showGuide = [guide = screens.showGuide] {
            GuideHint::shared().markSeen();
            guide();
        };
    }
    if (screens.appMenuButton)
        return;
    screens.appMenuButton = [&screens]() -> QWidget* {
        auto* button = new ui::QuorAppMenuButton(38);
        QObject::connect(button, &ui::QuorAppMenuButton::settingsRequested, button, [&screens] {
            if (screens.showSettings)
                screens.showSettings();
        });
        QObject::connect(button, &ui::QuorAppMenuButton::guideRequested, button, [&screens] {
            if (screens.showGuide)
                screens.showGuide();
        });
        const bool guideExists = static_cast<bool>(screens.showGuide);
        button->setHintPending(guideExists && GuideHint::shared().isPending());
        QObject::connect(&GuideHint::shared(), &GuideHint::isPendingChanged, button,
                         [button, guideExists](bool pending) { button->setHintPending(guideExists && pending); });
        return button;
    };
}

} // namespace

int runApplication(int argc, char** argv)
{
    markStartup("runApplication");
    adoptAccountHomeWhenUnset(); // before the helper threads below read the environment
    // Qt takes the first thread that asks for its thread data as the main thread. The
    // migration helper below makes a QSettings before the application object exists, so
    // this thread asks first; otherwise a start now and then took the helper for the main
    // thread and never painted its window.
    QThread::currentThread();
    // Fontconfig reads its configuration and font caches on first use (tens of
    // milliseconds here): a helper thread does it while the application object connects
    // to the display. Fontconfig makes its configuration once, however many threads ask.
    std::jthread fontConfiguration([] { FcInit(); });
    // The one-time migration writes the settings file on a first start (a synced write:
    // milliseconds, more on a busy disk). A helper thread does it on its own object for
    // the same file meanwhile; the window's defaults are read after it has finished.
    std::jthread storedDefaults([] {
        // A migration that fails leaves the settings as they are: logged, never the end of the start.
        auto migrate = [] { migrateUserDefaults(*desktop::UserDefaults::openStandard()); };
        (void)desktop::runGuarded("settings migration", migrate);
    });
    // On-screen GPU panes share objects with the offscreen GPU context through Qt's global
    // share context. Qt::AA_ShareOpenGLContexts would make it with the application object,
    // loading the GL driver before the first window; the GPU context makes it instead.
    QApplication application(argc, argv);
    markStartup("QApplication");
    // Qt's list of the installed fonts is filled on first use too (about ten milliseconds
    // here, and the window's first font waits for it); another helper thread fills it from
    // the moment the application object exists (the font database is thread-safe). It is
    // declared after the application object, so it ends before that object does.
    std::jthread fontList([] {
        auto fill = [] { QFontDatabase::families(); };
        (void)desktop::runGuarded("font list", fill);
        markStartup("font list");
    });
    QApplication::setStyle(new LazyIconStyle); // before any widget: the menu bar's icon read later
    // The interface font everywhere (menu bar and standard dialogs too) at the platform's
    // size, so the first picture loads one font family and looks up no fallback family.
    QFont interfaceFont = QApplication::font();
    interfaceFont.setFamilies({QStringLiteral("Inter")});
    QApplication::setFont(interfaceFont);
    QApplication::setApplicationName(QStringLiteral("Quor"));
    QApplication::setApplicationVersion(QStringLiteral(QUOR_VERSION));

    // A second start hands its items to the running copy and ends.
    const std::vector<std::filesystem::path> items =
        InstanceChannel::itemsFromArguments(QApplication::arguments().mid(1), QDir::currentPath());
    const QString socket = InstanceChannel::socketPath();
    if (InstanceChannel::forwardToRunning(socket, items))
        return 0;
    markStartup("forward check");
    InstanceChannel channel;
    channel.listen(socket);
    markStartup("channel listening");

    storedDefaults.join();
    desktop::UserDefaults& defaults = desktop::UserDefaults::standard();
    registerUserDefaults(defaults);
    markStartup("defaults");
    installRussianInterface(application);
    markStartup("translations");
    library::ImportPipeline::prepareImportsFolder(); // before any import, keeping other running copies' folders
    // What an export killed in the middle left beside the file the user chose.
    platform::removeAbandonedExportParts(platform::exportJournalFolder());
    quitOnTerminationSignals(application);
    markStartup("imports folder, signals");

    library::LibraryStore store(library::LibraryStore::standardServices());
    markStartup("LibraryStore");
    installShellScreens(ModeScreens::shared(), store);
    const ModeScreens& screens = ModeScreens::shared();
    MainWindow window(store, library::RecentItems::shared(), screens, ModeSwitches::read(defaults));
    window.restoreFrame(defaults);
    // Every way out (the menu, the close button, a termination signal) passes here.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &window,
                     [&window, &defaults] {
                         window.saveFrame(defaults);
                         defaults.sync();
                         // The recent items are written in the background: in the file
                         // before the application's objects go.
                         defaults.waitForBackgroundWrites();
                     });
    markStartup("MainWindow");
    store.setOpenPanel([&window] { return OpenPanel::choose(&window); });
    QuitGuard quitGuard(screens.quit, QuitGuard::alertsOver(&window));
    window.setQuitGuard([&quitGuard] {
        return quitGuard.mayQuit(terminationSignalled() ? QuitCause::terminationSignal : QuitCause::user);
    });
    installUpdateCommand(window, defaults);
    markStartup("update command");

    ModeSwitchWatcher switches(defaults);
    QObject::connect(&switches, &ModeSwitchWatcher::changed, &window,
                     [&window](const ModeSwitches& now) { window.content().detail().model().setSwitches(now); });
    QObject::connect(&channel, &InstanceChannel::itemsReceived, &window,
                     [&window](const std::vector<std::filesystem::path>& received) {
                         window.bringToFront();
                         for (const auto& item : received)
                             window.content().openIncoming(item);
                     });
    application.installEventFilter(new FileOpenFilter(window, &application));

    // The GPU context loads the GL driver on the GUI thread (a sixth of a second with a
    // software renderer), so it is made a second after the first paint, once the start
    // screen's entrance (0.9 s) has played: made at its start, it froze the entrance's first
    // frames. A pane that needs it sooner makes it on first use.
    // The library sidebar is hidden at start: it is built right after the first paint.
    constexpr int gpuWarmUpDelayMs = 1000;
    std::vector<std::function<void()>> afterFirstPaint{
        [&window] { window.content().buildSidebar(); },
        [&screens, &store] {
            if (screens.storeReady)
                screens.storeReady(store);
        },
        [] { QTimer::singleShot(gpuWarmUpDelayMs, QCoreApplication::instance(), [] { desktop::GpuContext::shared(); }); }};
    if (qEnvironmentVariableIsSet("QUOR_QUIT_AFTER_FIRST_PAINT"))
        afterFirstPaint.insert(afterFirstPaint.begin(), [] {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        });
    application.installEventFilter(new AfterFirstPaint(window, std::move(afterFirstPaint), &application));
    markStartup("before show");
    window.show();
    markStartup("shown");
    for (const auto& item : items)
        window.content().openIncoming(item);
    markStartup("arguments opened");
    return QApplication::exec();
}

} // namespace quor::shell
