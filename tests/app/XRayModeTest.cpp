// SPDX-License-Identifier: LicenseRef-Quor
// The X-ray mode is reached through the program's screen table while its Settings
// switch is on, and its workspace outlives the screen, which is rebuilt on each entry.
#include "app/AppScreens.h"
#include "shell/DetailArea.h"
#include "shell/ShellTestSupport.h"
#include "sensor/PexamorCalibration.h"
#include "shell/QuitGuard.h"
#include "support/TempDir.h"
#include "xraymode/XRayModeView.h"

#include <QtGui/QImage>

#include <filesystem>
#include <fstream>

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

TEST(XRayModeScreen, QuittingAsksAboutImagesWithoutAPatientThatOnlyMemoryHolds)
{
    shell::ModeScreens screens;
    app::registerScreens(screens);
    ASSERT_TRUE(screens.quit.unfiledImageCount);
    auto store = shell::test::makeStore();
    shell::DetailArea area(*store, screens, switches(true));
    area.resize(1200, 800);
    area.show();
    area.selectMode(ViewerMode::xray);
    shell::test::spin(50);
    auto* view = area.findChild<xraymode::XRayModeView*>();
    ASSERT_NE(view, nullptr);
    xraymode::PexamorFrameReview& review = view->review();

    std::vector<shell::QuitQuestion> asked;
    QString text;
    int answer = 0;
    shell::QuitGuard guard(screens.quit, [&](shell::QuitQuestion question, const QString& informative) {
        asked.push_back(question);
        text = informative;
        return answer;
    });
    const auto import = [&](const std::string& name) {
        quor::test::TempDir scratch;
        QImage picture(40, 30, QImage::Format_Grayscale8);
        picture.fill(90);
        const auto file = scratch / name;
        ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
        // The screen's set-up work (the sensor, the model file) runs at its first showing and
        // takes longer on a busy machine; an import asked meanwhile is ignored, as the
        // disabled button shows the user.
        for (int i = 0; i < 1000 && review.isBusy(); ++i)
            shell::test::spin(10);
        ASSERT_FALSE(review.isBusy());
        bool done = false;
        review.importFiles(std::vector<std::filesystem::path>{file}, [&] { done = true; });
        for (int i = 0; i < 500 && !done; ++i)
            shell::test::spin(10);
        ASSERT_TRUE(done);
    };

    // Kept in the session folder, an unfiled image comes back at the next start: no question.
    const auto session = sensor::PexamorCalibration::xrayDataFolder() / "Session";
    std::filesystem::remove_all(session);
    import("kept.png");
    EXPECT_TRUE(guard.mayQuit());
    EXPECT_TRUE(asked.empty());
    screens.quit.releaseSensor();

    // The session folder cannot take the next one: it would end with the program.
    std::filesystem::remove_all(session);
    std::ofstream(session) << "not a folder";
    import("lost.png");
    EXPECT_FALSE(guard.mayQuit()) << "«Не выходить»";
    EXPECT_EQ(asked, std::vector{shell::QuitQuestion::unfiledImages});
    EXPECT_EQ(text, QStringLiteral("Не сохранено снимков: 1. Если выйти, они пропадут. Добавьте их в карточку пациента "
                                   "в режиме «Рентген»."));
    answer = 1;
    EXPECT_TRUE(guard.mayQuit()) << "«Выйти»";
    screens.quit.releaseSensor();
    std::filesystem::remove(session);
}

} // namespace
