// SPDX-License-Identifier: LicenseRef-Quor
// The Settings window's tabs.
#include "ScreenRegistry.h"
#include "shell/SettingsLibraryTab.h"

#include <QtCore/QTimer>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "desktop/UserDefaults.h"
#include "library/InboxSwitch.h"
#include "shell/SettingsWindow.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QTabWidget>

namespace {

using namespace quor;

// Builds the Settings window over a temporary settings file and stub services, and registers it
// for three pictures. Each factory calls make(), which creates the helpers, hands them to the
// private constructor and then picks the tab. The window takes ownership of the helpers, because
// the base class and the services were given references or pointers to them.
class SettingsScreen : public shell::SettingsWindow {
public:
    static std::unique_ptr<QWidget> make(int tab, bool scanCacheCleared = false)
    {
        auto folder = std::make_unique<QTemporaryDir>();
        // The settings file lies in a fresh temporary folder, so values saved by an earlier run
        // cannot change the picture.
        auto defaults = std::make_unique<desktop::UserDefaults>(folder->filePath(QStringLiteral("q.conf")));
        defaults->registerDefaults({{QStringLiteral("showPanoMode"), true}, {QStringLiteral("showCephMode"), true}});
        defaults->setValue(QString::fromLatin1(shell::didCoachKey), true);
        auto inbox = std::make_unique<library::InboxSwitch>(*defaults);
        shell::SettingsServices services;
        services.library.libraryPath = "/home/doctor/Documents/quorviewer";
        // A plain pointer: ownership stays with `inbox`. Moving that unique_ptr into the window
        // later does not change the object's address.
        services.library.inbox = inbox.get();
        services.library.clearScanCache = [] {};
        services.fileHandlers.readStates = [](QObject*, std::function<void(shell::FileHandlerSettings::States)> done) {
            done({{library::DefaultFileKind::dicom, {true, "Quor"}},
                  {library::DefaultFileKind::rar, {false, "Ark"}},
                  {library::DefaultFileKind::zip, {false, std::nullopt}}});
        };
        auto* screen = new SettingsScreen(std::move(folder), std::move(defaults), std::move(inbox), std::move(services));
        screen->tabs()->setCurrentIndex(tab);
        if (scanCacheCleared) {
            // The ScanView section sits at the bottom of the tab: show it after its button was pressed.
            screen->libraryTab()->clearScanCacheButton()->click();
            // Scrolled once the window is laid out, as a user scrolls to it.
            QTimer::singleShot(0, screen, [screen] {
                // The timer fires once the renderer processes events, after show(). With `screen`
                // as its context, the call is dropped if the window is destroyed first.
                for (QScrollArea* area : screen->libraryTab()->findChildren<QScrollArea*>())
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            });
        }
        return std::unique_ptr<QWidget>(screen);
    }

private:
    // The base class is initialised before the members, so `*defaults` is read before the pointer
    // is moved into m_defaults.
    SettingsScreen(std::unique_ptr<QTemporaryDir> folder, std::unique_ptr<desktop::UserDefaults> defaults,
                   std::unique_ptr<library::InboxSwitch> inbox, shell::SettingsServices services)
        : shell::SettingsWindow(*defaults, std::move(services)), m_folder(std::move(folder)),
          m_defaults(std::move(defaults)), m_inbox(std::move(inbox))
    {
    }
    // Members are destroyed in reverse order: the inbox switch before the defaults it was built
    // on, and the folder last.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<desktop::UserDefaults> m_defaults;
    std::unique_ptr<library::InboxSwitch> m_inbox;
};

} // namespace

QUOR_REGISTER_SCREEN("settings-general", QSize(480, 340), [] { return SettingsScreen::make(0); }, {});
QUOR_REGISTER_SCREEN("settings-library", QSize(480, 340), [] { return SettingsScreen::make(1); }, {});
QUOR_REGISTER_SCREEN("settings-library-scanview", QSize(480, 340), [] { return SettingsScreen::make(1, true); }, {});
