// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/ProgramStart.h"

#include "desktop/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QTranslator>

#include <clocale>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace quor::shell {

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

/// Texts of Qt's file dialogs that its own Russian catalogue leaves out: the file list's
/// "Тип" column reads "Folder" for every folder otherwise. Searched after the catalogues,
/// so that a catalogue that has them wins.
class QtCatalogueGaps final : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const std::pair<const char*, const char*> texts[] = {
            {"Folder", "Папка"}, {"Drive", "Диск"}, {"Shortcut", "Ярлык"}, {"Unknown", "Неизвестно"}};
        for (const auto& [source, russian] : texts)
            if (qstrcmp(sourceText, source) == 0)
                return QString::fromUtf8(russian);
        return {};
    }
};

bool isAbsolutePath(const char* path)
{
    return path && path[0] == '/';
}

/// The home folder the password database gives this account, or empty.
std::string accountHomeFolder()
{
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return isAbsolutePath(found->pw_dir) ? std::string(found->pw_dir) : std::string();
}

} // namespace

void adoptAccountHomeWhenUnset()
{
    if (isAbsolutePath(std::getenv("HOME")))
        return;
    const std::string home = accountHomeFolder();
    if (!home.empty())
        ::setenv("HOME", home.c_str(), 1);
}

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
    // The application object has set the C library's locale from the system's. On a
    // Russian system printf would then write, and strtod read, decimal commas, while the
    // reports, the stored files and the peers' formats use points; the texts for people
    // that want the Russian forms are made through QLocale, which this does not touch.
    std::setlocale(LC_NUMERIC, "C");
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    // Installed first: the translators installed later are searched before it.
    QCoreApplication::installTranslator(new QtCatalogueGaps(&application));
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
