// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/ShellApplication.h"

#include "desktop/GpuContext.h"
#include "desktop/UserDefaults.h"
#include "library/ImportPipeline.h"
#include "library/LibraryStore.h"
#include "library/RecentItems.h"
#include "shell/ContentView.h"
#include "shell/DetailArea.h"
#include "shell/MainWindow.h"
#include "shell/ModeScreens.h"
#include "shell/ModeSwitchWatcher.h"
#include "shell/ProgramStart.h"
#include "shell/TerminationSignals.h"

#include <QtCore/QLocale>
#include <QtWidgets/QApplication>

namespace quor::shell {

int runApplication(int argc, char** argv)
{
    // On-screen GPU panes share objects with the offscreen GPU context.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quor"));

    desktop::UserDefaults& defaults = desktop::UserDefaults::standard();
    prepareUserDefaults(defaults, QLocale::system().uiLanguages());
    installRussianInterface(application);
    library::ImportPipeline::prepareImportsFolder(); // before any import, keeping other running copies' folders
    quitOnTerminationSignals(application);
    desktop::GpuContext::shared(); // made here, on the GUI thread, for the whole run

    library::LibraryStore store(library::LibraryStore::standardServices());
    MainWindow window(store, library::RecentItems::shared(), ModeScreens::shared(), ModeSwitches::read(defaults));
    ModeSwitchWatcher switches(defaults);
    QObject::connect(&switches, &ModeSwitchWatcher::changed, &window,
                     [&window](const ModeSwitches& now) { window.content().detail().model().setSwitches(now); });
    window.show();
    return QApplication::exec();
}

} // namespace quor::shell
