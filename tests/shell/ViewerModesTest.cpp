// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/ViewerModes.h"

#include "desktop/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quor::shell {
namespace {

// Checks the viewer modes from three sides: their titles, the menu that a set of switches yields,
// and where the switches get their values. The switches are read from the defaults, and both the
// menu and the effective mode follow from them, so a mode that is not offered falls back to
// dental.
TEST(ViewerModesTest, TitlesAreTheIdentityAndMatchExactly)
{
    for (const ViewerMode mode : allViewerModes)
        EXPECT_EQ(viewerModeFromTitle(viewerModeTitle(mode)), mode);
    EXPECT_EQ(viewerModeTitle(ViewerMode::xray), QStringLiteral("Рентген"));
    EXPECT_EQ(viewerModeFromTitle(QStringLiteral("MPR")), ViewerMode::dental);
    // Wrong case, a shortened title, a title without its space and an empty one all give no mode.
    for (const char* wrong : {"mpr", "Mpr", "Пан", "ScanViewer", ""})
        EXPECT_FALSE(viewerModeFromTitle(QString::fromUtf8(wrong))) << wrong;
    int badges = 0;
    for (const ViewerMode mode : allViewerModes)
        badges += hasBetaBadge(mode) ? 1 : 0;
    EXPECT_EQ(badges, 5);
    EXPECT_FALSE(hasBetaBadge(ViewerMode::dental));
    EXPECT_FALSE(hasBetaBadge(ViewerMode::comparison));
}

TEST(ViewerModesTest, SwitchesGateTheMenuAndTheEffectiveMode)
{
    using enum ViewerMode;
    const struct Case {
        // The order is pano, anatomy, ceph, xray; dental, comparison and scanViewer are offered in
        // every row.
        ModeSwitches switches;
        std::vector<ViewerMode> menu;
    } cases[] = {
        {{true, true, true, true}, {dental, pano, anatomy, ceph, comparison, scanViewer, xray}},
        {{true, true, true, false}, {dental, pano, anatomy, ceph, comparison, scanViewer}},
        {{false, true, false, false}, {dental, anatomy, comparison, scanViewer}},
        {{false, false, false, false}, {dental, comparison, scanViewer}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menuModes(c.switches), c.menu);
        for (const ViewerMode mode : allViewerModes) {
            const bool offered = std::ranges::find(c.menu, mode) != c.menu.end();
            // With only anatomy switched on, anatomy stays anatomy while pano becomes dental.
            EXPECT_EQ(effectiveMode(mode, c.switches), offered ? mode : dental) << viewerModeTitle(mode).toStdString();
        }
    }
}

TEST(ViewerModesTest, SwitchesReadStoredThenRegisteredThenTheirFallbacks)
{
    quor::test::TempDir dir;
    desktop::UserDefaults defaults(QString::fromStdString((dir / "quor.conf").string()));
    // With nothing stored or registered, only anatomy is on.
    EXPECT_EQ(ModeSwitches::read(defaults), (ModeSwitches{false, true, false, false}));
    defaults.registerDefaults({{QStringLiteral("showPanoMode"), true}, {QStringLiteral("showCephMode"), true}});
    defaults.setValue(QStringLiteral("showAnatomyMode"), false);
    defaults.setValue(QStringLiteral("showXRayMode"), true);
    // Pano and ceph come from the registered values; the stored values turn anatomy off and xray
    // on against their fallbacks.
    EXPECT_EQ(ModeSwitches::read(defaults), (ModeSwitches{true, false, true, true}));
}

} // namespace
} // namespace quor::shell
