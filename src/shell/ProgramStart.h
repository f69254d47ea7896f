// SPDX-License-Identifier: LicenseRef-Quor
// What the program does before its main window exists: registered defaults, the
// one-time release migration and the Russian interface.
#pragma once

#include <QtCore/QStringList>

class QCoreApplication;

namespace quor::desktop {
class UserDefaults;
}

namespace quor::shell {

/// The user-default keys that start-up touches.
namespace StartupKeys {
inline constexpr char showPanoMode[] = "showPanoMode";
inline constexpr char showCephMode[] = "showCephMode";
inline constexpr char showExplodeMode[] = "showExplodeMode";
inline constexpr char experimentalModesMigration[] = "quor.releaseDefaults.experimentalModes.v2";
} // namespace StartupKeys

/// Start-up steps in their order: register {"showPanoMode", "showCephMode"} = true;
/// once (marked by the migration key) switch "showExplodeMode" off. The interface
/// language needs no stored setting: `installRussianInterface` sets it.
void prepareUserDefaults(desktop::UserDefaults& defaults);
/// The first step alone: the registered defaults (memory only, nothing written).
void registerUserDefaults(desktop::UserDefaults& defaults);
/// The second step alone: the one-time migration, written to disk when it ran.
void migrateUserDefaults(desktop::UserDefaults& defaults);

/// Takes the account's home folder from the password database into HOME when HOME is
/// unset, empty or relative (a start from a service or a kiosk session). Without it the
/// study library went to /tmp/Documents, shared and emptied at the next boot, and the
/// settings to /.config. Called first, before any thread reads the environment.
void adoptAccountHomeWhenUnset();

/// Sets the default locale to Russian and installs Qt's own Russian translations,
/// so that standard dialogs speak Russian too, and keeps the C library's numbers
/// with a decimal point whatever the system's locale (the application object sets
/// the C library's locale from the system's). Returns false when the translation
/// files are missing (the program still runs, with untranslated standard texts).
bool installRussianInterface(QCoreApplication& application);

} // namespace quor::shell
