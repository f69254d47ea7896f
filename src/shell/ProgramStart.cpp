// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/ProgramStart.h"

#include "desktop/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QTranslator>

namespace quor::shell {

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

void prepareUserDefaults(desktop::UserDefaults& defaults)
{
    registerUserDefaults(defaults);
    migrateUserDefaults(defaults);
}

void registerUserDefaults(desktop::UserDefaults& defaults)
{
    defaults.registerDefaults({{key(StartupKeys::showPanoMode), true}, {key(StartupKeys::showCephMode), true}});
}

void migrateUserDefaults(desktop::UserDefaults& defaults)
{
    if (defaults.boolValue(key(StartupKeys::experimentalModesMigration)))
        return;
    defaults.setValue(key(StartupKeys::showExplodeMode), false);
    defaults.setValue(key(StartupKeys::experimentalModesMigration), true);
    defaults.sync();
}

bool installRussianInterface(QCoreApplication& application)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool allLoaded = true;
    for (const char* catalogue : {"qtbase", "qt"}) {
        auto* translator = new QTranslator(&application);
        if (translator->load(russian, QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
        } else {
            delete translator;
            allLoaded = false;
        }
    }
    return allLoaded;
}

} // namespace quor::shell
