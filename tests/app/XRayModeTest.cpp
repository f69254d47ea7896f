// SPDX-License-Identifier: LicenseRef-Quor
// The X-ray mode is reached through the program's screen table while its Settings
// switch is on, and its workspace outlives the screen, which is rebuilt on each entry.
#include "app/AppScreens.h"
#include "shell/DetailArea.h"
#include "shell/ShellTestSupport.h"
#include "xraymode/XRayModeView.h"

#include <gtest/gtest.h>

namespace {

using namespace quor;
using library::ViewerMode;

shell::ModeSwitches switches(bool xray)
{
    shell::ModeSwitches on = shell::test::allSwitchesOn();
    on.showXRayMode = xray;
    return on;
}

TEST(XRayModeScreen, TheSwitchOpensTheReviewScreenAndTheWorkspaceSurvivesItsRebuilds)
{
    shell::ModeScreens screens;
    app::registerScreens(screens);
    auto store = shell::test::makeStore();
    shell::DetailArea area(*store, screens, switches(true));
    area.resize(1200, 800);
    area.show();
    area.selectMode(ViewerMode::xray);
    shell::test::spin(50);
    auto* view = area.findChild<xraymode::XRayModeView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    xraymode::XRayWorkspace* workspace = &view->review().workspace();

    area.selectMode(ViewerMode::dental);
    area.selectMode(ViewerMode::xray);
    shell::test::spin(50);
    auto* again = area.findChild<xraymode::XRayModeView*>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(&again->review().workspace(), workspace);

    area.model().setSwitches(switches(false));
    shell::test::spin(50);
    EXPECT_EQ(area.model().effective(), ViewerMode::dental);
    for (auto* left : area.findChildren<xraymode::XRayModeView*>())
        EXPECT_FALSE(left->isVisible());
}

} // namespace
