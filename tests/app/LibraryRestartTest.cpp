// SPDX-License-Identifier: LicenseRef-Quor
// What the library keeps of a study that was not whole, shown by the next start through the
// main window: a study short of damaged slices says so again, and one whose card was cut
// short opens and gets its card back.
#include "ShellOpenHarness.h"

#include "DicomSeriesFixture.h"
#include "shell/SliceWarningBanner.h"
#include "support/TempDir.h"

#include <QtCore/QThreadPool>
#include <fstream>
#include <gtest/gtest.h>

namespace quor::app::test {
namespace {

namespace fs = std::filesystem;

class LibraryRestartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench::SyntheticSeries spec;
        spec.columns = spec.rows = 64;
        spec.slices = 40;
        spec.uidNumber = 741;
        m_files = bench::writeSyntheticSeries(m_scratch.path() / "disk", spec);
    }
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    /// Opens the disk through the window as a drop would; the selected series' id, or empty.
    std::string openDisk(ShellOpenHarness& shell)
    {
        shell.window().content().openIncoming(m_scratch.path() / "disk");
        if (!ShellOpenHarness::runUntil([&] { return shell.store().selectedSeries() != nullptr; }, 120000))
            return {};
        return shell.store().selectedSeries()->id();
    }

    /// The text of the window's slice warning banner while it is shown, else empty.
    static std::string shownWarning(ShellOpenHarness& shell)
    {
        for (auto* banner : shell.window().findChildren<shell::SliceWarningBanner*>())
            if (banner->isVisible() && !banner->text().isEmpty())
                return banner->text().toStdString();
        return {};
    }

    /// Opens `seriesID` as the sidebar does and waits for its tab.
    static bool openFromLibrary(ShellOpenHarness& shell, const std::string& seriesID, const std::string& tabID)
    {
        shell.store().openSeries(seriesID);
        return ShellOpenHarness::runUntil(
            [&] {
                const auto selected = shell.store().selectedSeries();
                return selected && selected->id() == tabID && !selected->files().empty() && !shell.store().isLoading();
            },
            120000);
    }

    quor::test::TempDir m_scratch;
    std::vector<fs::path> m_files;
};

TEST_F(LibraryRestartTest, AStudyShortOfDamagedSlicesSaysSoAtEveryOpeningAfterARestart)
{
    // Two slices cut short by a broken download.
    for (const std::size_t i : {std::size_t{10}, std::size_t{20}})
        fs::resize_file(m_files.at(i), fs::file_size(m_files.at(i)) / 2);
    std::string seriesID;
    std::string warning;
    {
        ShellOpenHarness shell(m_scratch.path(), /*holdCopies=*/false);
        ASSERT_TRUE(shell.showWindow());
        seriesID = openDisk(shell);
        ASSERT_FALSE(seriesID.empty()) << shell.store().lastError().value_or("");
        ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return !shownWarning(shell).empty(); }, 10000));
        warning = shownWarning(shell);
        EXPECT_NE(warning.find("Часть файлов снимка не прочитана (2)"), std::string::npos) << warning;
        ASSERT_TRUE(shell.waitForCopies(120000));
    }
    fs::remove_all(m_scratch.path() / "disk"); // the disk went back to the patient

    ShellOpenHarness shell(m_scratch.path(), /*holdCopies=*/false);
    ASSERT_TRUE(shell.showWindow());
    EXPECT_EQ(shownWarning(shell), "");
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_TRUE(openFromLibrary(shell, seriesID, seriesID)) << shell.store().lastError().value_or("");
        EXPECT_EQ(shell.store().selectedSeries()->files().size(), 38u);
        ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return !shownWarning(shell).empty(); }, 10000));
        EXPECT_EQ(shownWarning(shell), warning);
        // The clinician closes the banner and the tab, and opens the study again.
        shell.store().setSliceWarning(std::nullopt);
        shell.store().closeTab(seriesID);
    }
}

TEST_F(LibraryRestartTest, AStudyWhoseCardWasCutShortOpensAndComesBackWhole)
{
    std::string seriesID;
    {
        ShellOpenHarness shell(m_scratch.path(), /*holdCopies=*/false);
        ASSERT_TRUE(shell.showWindow());
        seriesID = openDisk(shell);
        ASSERT_FALSE(seriesID.empty()) << shell.store().lastError().value_or("");
        ASSERT_TRUE(shell.waitForCopies(120000));
    }
    fs::remove_all(m_scratch.path() / "disk");
    fs::path card;
    for (const auto& entry : fs::recursive_directory_iterator(m_scratch.path() / "library"))
        if (entry.path().filename() == "study.json")
            card = entry.path();
    ASSERT_FALSE(card.empty());
    const std::string whole = quor::test::TempDir::read(card);
    {
        std::ofstream cut(card, std::ios::binary | std::ios::trunc);
        cut << whole.substr(0, whole.size() / 3);
    }

    std::string patientName;
    {
        ShellOpenHarness shell(m_scratch.path(), /*holdCopies=*/false);
        ASSERT_TRUE(shell.showWindow());
        ASSERT_EQ(shell.store().patients().size(), 1u);
        const auto standIn = shell.store().patients()[0]->studies().at(0);
        ASSERT_EQ(standIn->series().size(), 1u);
        ASSERT_TRUE(openFromLibrary(shell, standIn->series()[0]->id(), seriesID))
            << shell.store().lastError().value_or("");
        EXPECT_EQ(shell.store().selectedSeries()->files().size(), 40u);
        ASSERT_EQ(shell.store().patients().size(), 1u);
        patientName = shell.store().patients()[0]->name();
        EXPECT_EQ(patientName, bench::SyntheticSeries{}.patientName); // not the folder's name
    }
    EXPECT_EQ(quor::test::TempDir::read(card), whole);

    ShellOpenHarness shell(m_scratch.path(), /*holdCopies=*/false);
    ASSERT_EQ(shell.store().patients().size(), 1u);
    EXPECT_EQ(shell.store().patients()[0]->name(), patientName);
    ASSERT_TRUE(openFromLibrary(shell, seriesID, seriesID)) << shell.store().lastError().value_or("");
}

} // namespace
} // namespace quor::app::test
