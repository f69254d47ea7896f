// SPDX-License-Identifier: LicenseRef-Quor
// The Settings window's General tab.
#include "ScreenRegistry.h"

#include "desktop/UserDefaults.h"
#include "shell/SettingsWindow.h"

#include <QtCore/QTemporaryDir>

namespace {

using namespace quor;

class SettingsScreen : public shell::SettingsWindow {
public:
    static std::unique_ptr<QWidget> make()
    {
        auto folder = std::make_unique<QTemporaryDir>();
        auto defaults = std::make_unique<desktop::UserDefaults>(folder->filePath(QStringLiteral("q.conf")));
        defaults->registerDefaults({{QStringLiteral("showPanoMode"), true}, {QStringLiteral("showCephMode"), true}});
        defaults->setValue(QString::fromLatin1(shell::didCoachKey), true);
        return std::unique_ptr<QWidget>(new SettingsScreen(std::move(folder), std::move(defaults)));
    }

private:
    SettingsScreen(std::unique_ptr<QTemporaryDir> folder, std::unique_ptr<desktop::UserDefaults> defaults)
        : shell::SettingsWindow(*defaults), m_folder(std::move(folder)), m_defaults(std::move(defaults))
    {
    }
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<desktop::UserDefaults> m_defaults;
};

} // namespace

QUOR_REGISTER_SCREEN("settings-general", QSize(480, 340), [] { return SettingsScreen::make(); }, {});
