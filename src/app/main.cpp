// SPDX-License-Identifier: LicenseRef-Quor
// Program entry: prepares the defaults and the Russian interface, then runs the window.
#include "app/MainWindow.h"
#include "app/ProgramStart.h"
#include "app/TerminationSignals.h"
#include "desktop/GpuContext.h"
#include "desktop/UserDefaults.h"
#include "library/ImportPipeline.h"

#include <QtCore/QLocale>
#include <QtWidgets/QApplication>

int main(int argc, char* argv[])
{
    // On-screen GPU panes share objects with the offscreen GPU context.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quor"));

    quor::app::prepareUserDefaults(quor::desktop::UserDefaults::standard(), QLocale::system().uiLanguages());
    quor::app::installRussianInterface(application);
    quor::library::ImportPipeline::prepareImportsFolder(); // before any import, keeping other running copies' folders
    quor::app::quitOnTerminationSignals(application);
    quor::desktop::GpuContext::shared(); // made here, on the GUI thread, for the whole run

    quor::app::MainWindow window;
    window.show();
    return QApplication::exec();
}
