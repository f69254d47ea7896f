// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/SettingsWindow.h"

#include "desktop/UserDefaults.h"
#include "support/TempDir.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace quor::shell {
namespace {

class SettingsWindowTest : public ::testing::Test {
protected:
    quor::test::TempDir dir;
    desktop::UserDefaults defaults{QString::fromStdString((dir / "defaults.ini").string())};
};

TEST_F(SettingsWindowTest, EverySwitchWritesItsKeyAndFollowsChangesMadeElsewhere)
{
    const std::vector<std::string> keys = {"huProbeEnabled", "quor.disable3D", "showPanoMode",
                                           "showCephMode",   "showXRayMode",   "showExplodeMode"};
    ASSERT_EQ(settingsSwitches().size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(settingsSwitches()[i].key, keys[i]);

    defaults.registerDefaults({{QStringLiteral("showPanoMode"), true}, {QStringLiteral("showCephMode"), true}});
    SettingsWindow window(defaults);
    for (const auto& item : settingsSwitches()) {
        const QString key = QString::fromLatin1(item.key);
        QCheckBox* box = window.toggle(item.key);
        ASSERT_NE(box, nullptr) << item.key;
        EXPECT_EQ(box->isChecked(), defaults.boolValue(key)) << item.key; // registered or off
        const bool flipped = !box->isChecked();
        box->setChecked(flipped);
        EXPECT_EQ(defaults.boolValue(key), flipped) << item.key;
        EXPECT_TRUE(defaults.hasStoredValue(key)) << item.key;

        defaults.setValue(key, !flipped); // e.g. the start screen's ceph row
        window.refresh();
        EXPECT_EQ(box->isChecked(), !flipped) << item.key;
    }
    EXPECT_EQ(window.size(), QSize(480, 340));
}

TEST_F(SettingsWindowTest, TheTourButtonQueuesTheTourOnlyOnceItHasRun)
{
    SettingsWindow window(defaults);
    EXPECT_FALSE(window.tourButton()->isEnabled()); // never run: already pending
    EXPECT_EQ(window.tourFooterLabel()->text(), tourFooter(false));

    defaults.setValue(QString::fromLatin1(didCoachKey), true); // the workspace finished the tour
    window.refresh();
    ASSERT_TRUE(window.tourButton()->isEnabled());
    EXPECT_EQ(window.tourFooterLabel()->text(),
              QStringLiteral("Откройте исследование — экскурсия по кнопкам запустится заново."));

    window.tourButton()->click();
    EXPECT_FALSE(defaults.boolValue(QString::fromLatin1(didCoachKey)));
    EXPECT_FALSE(window.tourButton()->isEnabled());
    EXPECT_EQ(window.tourFooterLabel()->text(),
              QStringLiteral("Экскурсия появится при открытии следующего исследования."));
}

} // namespace
} // namespace quor::shell
