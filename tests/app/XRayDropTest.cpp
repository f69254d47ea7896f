// SPDX-License-Identifier: LicenseRef-Quor
// Films dropped on the window (or opened from outside) while the X-ray mode is shown go
// into the card on screen, as the mode's own import puts them, and come back after a
// restart; what is no film still goes to the CT library. A film is told by its content too,
// since sensors and archives write films without an extension.
#include "ShellOpenHarness.h"

#include "../library/ForeignStudyFixture.h"
#include "sensor/PexamorCalibration.h"
#include "shell/DetailArea.h"
#include "shell/ShellTestSupport.h"
#include "support/TempDir.h"
#include "xraymode/XRayModeView.h"

#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

using namespace quor;
using app::test::ShellOpenHarness;

QUrl urlOf(const std::filesystem::path& file)
{
    return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

std::filesystem::path writeFilm(const std::filesystem::path& file, int grey, const char* format)
{
    QImage picture(48, 32, QImage::Format_Grayscale8);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.scanLine(y)[x] = static_cast<uchar>(std::min(255, grey + x * 2));
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), format));
    return file;
}

std::vector<std::string> titlesOf(const std::vector<xraymode::XRayImage>& images)
{
    std::vector<std::string> titles;
    for (const auto& image : images)
        titles.push_back(image.title);
    return titles;
}

TEST(XRayDrop, FilmsDroppedOnTheXRayScreenGoIntoTheCardShownAndComeBackAfterARestart)
{
    quor::test::TempDir scratch;
    ShellOpenHarness shell(scratch.path(), /*holdCopies=*/false);
    ASSERT_TRUE(shell.showWindow());
    shell::DetailArea& detail = shell.window().content().detail();
    shell::ModeSwitches switches = shell::test::allSwitchesOn();
    detail.model().setSwitches(switches);
    detail.selectMode(library::ViewerMode::xray);
    ShellOpenHarness::settle();
    auto* view = detail.findChild<xraymode::XRayModeView*>();
    ASSERT_NE(view, nullptr);
    xraymode::PexamorFrameReview& review = view->review();
    xraymode::XRayWorkspace& workspace = review.workspace();
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return !review.isBusy(); }, 20'000));

    xray::XRayPatient card;
    card.id = core::Uuid::random();
    card.name = "Сидорова Анна";
    ASSERT_FALSE(workspace.savePatient(card));
    bool opened = false;
    workspace.openPatient(card, false, [&](const std::optional<std::string>& failure) {
        EXPECT_FALSE(failure);
        opened = true;
    });
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return opened; }, 20'000));

    // Dropped while the screen is still at other work: the films wait for it, none is lost.
    const auto first = writeFilm(scratch / "Снимок 1.png", 20, "PNG");
    const auto second = writeFilm(scratch / "Снимок 2.JPG", 60, "JPEG");
    review.setReviewBusy(true);
    ASSERT_TRUE(shell.window().content().handleDrop({urlOf(first), urlOf(second)}));
    ShellOpenHarness::settle(100);
    EXPECT_TRUE(workspace.images().empty());
    review.setReviewBusy(false);
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return workspace.images().size() == 2 && !review.isBusy(); }, 20'000));

    // A film opened from outside takes the same way.
    const auto third = writeFilm(scratch / "bitewing.tiff", 100, "TIFF");
    shell.window().content().openIncoming(third);
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return workspace.images().size() == 3 && !review.isBusy(); }, 20'000));
    EXPECT_EQ(review.state().failure, std::nullopt);
    EXPECT_EQ(titlesOf(workspace.images()), (std::vector<std::string>{"Снимок 1", "Снимок 2", "bitewing"}));
    EXPECT_EQ(workspace.selectedID(), workspace.images().back().id);
    // None of them became a CT study.
    EXPECT_TRUE(shell.store().openTabs().empty());
    EXPECT_FALSE(shell.store().isLoading());
    EXPECT_FALSE(shell.store().lastError());
    EXPECT_EQ(detail.model().effective(), library::ViewerMode::xray);

    // The next run finds them in the card, with the pixels that were dropped.
    xraymode::XRayWorkspace next{xray::XRayLibrary(sensor::PexamorCalibration::xrayDataFolder() / "Library")};
    bool reopened = false;
    next.openPatient(card, false, [&](const std::optional<std::string>& failure) {
        EXPECT_FALSE(failure);
        reopened = true;
    });
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return reopened; }, 20'000));
    ASSERT_EQ(titlesOf(next.images()), titlesOf(workspace.images()));
    EXPECT_EQ(qGray(next.images()[0].preview.pixel(0, 0)), 20);
    EXPECT_EQ(qGray(next.images()[2].preview.pixel(10, 5)), 120);
}

TEST(XRayDrop, WhatIsNoFilmStillGoesToTheCTLibraryFromTheXRayScreen)
{
    quor::test::TempDir scratch;
    ShellOpenHarness shell(scratch.path(), /*holdCopies=*/false);
    ASSERT_TRUE(shell.showWindow());
    shell::DetailArea& detail = shell.window().content().detail();
    detail.model().setSwitches(shell::test::allSwitchesOn());
    detail.selectMode(library::ViewerMode::xray);
    ShellOpenHarness::settle();
    auto* view = detail.findChild<xraymode::XRayModeView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return !view->review().isBusy(); }, 20'000));
    const std::size_t before = view->review().workspace().images().size();

    // A folder, even one named like a film, is a study for the CT library to look into.
    const auto folder = scratch / "exported.png";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(shell.window().content().handleDrop({urlOf(folder)}));
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return shell.store().lastError().has_value(); }, 20'000));
    EXPECT_EQ(view->review().workspace().images().size(), before);
    EXPECT_FALSE(view->review().isBusy());
}

// A film without an extension, as sensors and PACS exports name them, goes into the card on
// the screen; a CT slice named the same way still opens in the CT library.
TEST(XRayDrop, FilmsWithoutAnExtensionGoIntoTheCardAndCTSlicesStillToTheCTLibrary)
{
    quor::test::TempDir scratch;
    ShellOpenHarness shell(scratch.path(), /*holdCopies=*/false);
    ASSERT_TRUE(shell.showWindow());
    shell::DetailArea& detail = shell.window().content().detail();
    detail.model().setSwitches(shell::test::allSwitchesOn());
    detail.selectMode(library::ViewerMode::xray);
    ShellOpenHarness::settle();
    auto* view = detail.findChild<xraymode::XRayModeView*>();
    ASSERT_NE(view, nullptr);
    xraymode::PexamorFrameReview& review = view->review();
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return !review.isBusy(); }, 20'000));
    const std::size_t before = review.workspace().images().size();

    // DCMTK wraps a grey JPEG as an intra-oral film and unpacks it, as a sensor's program
    // stores it, under a name without an extension.
    const auto jpeg = writeFilm(scratch / "film.jpg", 40, "JPEG");
    const auto film = scratch / "Экспорт датчика" / "IMG00001";
    std::filesystem::create_directories(film.parent_path());
    ASSERT_TRUE(library::test::runQuietly("img2dcm -k Modality=IO '" + jpeg.string() + "' '" +
                                          (scratch / "wrapped.dcm").string() + "'"));
    ASSERT_TRUE(
        library::test::runQuietly("dcmdjpeg '" + (scratch / "wrapped.dcm").string() + "' '" + film.string() + "'"));
    ASSERT_TRUE(shell.window().content().handleDrop({urlOf(film)}));
    ASSERT_TRUE(ShellOpenHarness::runUntil(
        [&] { return review.workspace().images().size() == before + 1 && !review.isBusy(); }, 20'000));
    EXPECT_EQ(review.state().failure, std::nullopt);
    EXPECT_EQ(review.workspace().images().back().title, "IMG00001");
    EXPECT_EQ(review.workspace().images().back().preview.size(), QSize(48, 32));
    EXPECT_TRUE(shell.store().openTabs().empty());
    EXPECT_FALSE(shell.store().isLoading());

    // A CT slice carries its place in the patient: the CT library opens it.
    library::test::ForeignStudy study;
    study.slices = 1;
    const auto slice = scratch / "CT" / "I0000001";
    std::filesystem::create_directories(slice.parent_path());
    std::ofstream(slice, std::ios::binary) << library::test::foreignSlice(study, 0, study.origin, 1);
    ASSERT_TRUE(shell.window().content().handleDrop({urlOf(slice)}));
    ASSERT_TRUE(ShellOpenHarness::runUntil(
        [&] { return !shell.store().openTabs().empty() || shell.store().lastError().has_value(); }, 20'000));
    EXPECT_EQ(shell.store().openTabs().size(), 1u) << shell.store().lastError().value_or("");
    EXPECT_EQ(review.workspace().images().size(), before + 1);
}

} // namespace
