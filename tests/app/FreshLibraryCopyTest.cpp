// SPDX-License-Identifier: LicenseRef-Quor
// Studies opened from a disk are in the library once their copy ends, in this run too:
// the sidebar deletes them without a restart, and the study the clinician opened is the
// one the next start offers to go on with, not one that merely came along on the disk.
#include "DicomSeriesFixture.h"
#include "ShellOpenHarness.h"
#include "home/RecentStudy.h"
#include "home/SidebarListModel.h"
#include "home/SidebarView.h"
#include "shell/ContentView.h"
#include "support/TempDir.h"

#include <QtCore/QThreadPool>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace quor::app::test {
namespace {

namespace fs = std::filesystem;

/// The sidebar's row of the study `studyID`, or -1.
int rowOfStudy(home::SidebarView& sidebar, const std::string& studyID)
{
    const auto& rows = sidebar.model().rows();
    const auto found = std::ranges::find_if(
        rows, [&](const home::SidebarRow& row) { return row.study && row.study->id() == studyID; });
    return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

/// The library's study folders holding a card, below `root`.
std::vector<fs::path> studyFolders(const fs::path& root)
{
    std::vector<fs::path> folders;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->path().filename() == "study.json")
            folders.push_back(it->path().parent_path());
    return folders;
}

TEST(FreshLibraryCopyTest, AStudyJustCopiedFromADiskIsDeletedFromTheSidebarAndTheOpenedOneStaysRecent)
{
    quor::test::TempDir scratch;
    // One disk with two patients' studies, the way a clinic's export brings them.
    for (const auto& [uid, name] : {std::pair{741, "SOKOLOV^IVAN"}, {742, "\xD0\x9E\xD1\x80\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xB0^"
                                                                          "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0"}}) {
        bench::SyntheticSeries spec;
        spec.columns = spec.rows = 48;
        spec.slices = 24;
        spec.spacingMM = 0.8;
        spec.uidNumber = uid;
        spec.patientName = name;
        bench::writeSyntheticSeries(scratch.path() / "disk" / std::to_string(uid), spec);
    }

    std::string openedStudy;
    {
        ShellOpenHarness shell(scratch.path(), /*holdCopies=*/false);
        ASSERT_TRUE(shell.showWindow());
        ASSERT_TRUE(shell.openUntilSlicePainted(scratch.path() / "disk", 120000));
        ASSERT_TRUE(shell.waitForCopies(120000));
        ShellOpenHarness::settle();
        ASSERT_EQ(studyFolders(scratch.path() / "library").size(), 2u);
        const auto selected = shell.store().selectedSeriesID();
        ASSERT_TRUE(selected);
        for (const auto& patient : shell.store().patients())
            for (const auto& study : patient->studies())
                for (const auto& series : study->series())
                    if (series->id() == *selected)
                        openedStudy = study->id();
        ASSERT_FALSE(openedStudy.empty());

        // The library as the patient pill or "Библиотека" shows it.
        shell.window().content().toggleLibrary();
        ShellOpenHarness::settle();
        auto* sidebar = shell.window().findChild<home::SidebarView*>();
        ASSERT_NE(sidebar, nullptr);
        std::string other;
        for (const auto& row : sidebar->model().rows())
            if (row.study && row.study->id() != openedStudy)
                other = row.study->id();
        ASSERT_FALSE(other.empty());
        const int row = rowOfStudy(*sidebar, other);
        ASSERT_GE(row, 0);
        std::unique_ptr<QMenu> menu(sidebar->rowMenu(row));
        ASSERT_TRUE(menu) << "the copied study offers no deletion until a restart";
        QAction* remove = menu->actions().back();
        ASSERT_EQ(remove->text(), QStringLiteral("Удалить из библиотеки"));
        remove->trigger();
        auto* question = sidebar->findChild<QMessageBox*>(QStringLiteral("studyDeletion"));
        ASSERT_NE(question, nullptr);
        QAbstractButton* confirm = nullptr;
        for (QAbstractButton* button : question->buttons())
            if (button->text() == QStringLiteral("Удалить исследование"))
                confirm = button;
        ASSERT_NE(confirm, nullptr);
        confirm->click();
        ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return rowOfStudy(*sidebar, other) < 0; }, 30000));
        EXPECT_EQ(shell.store().libraryDeletionError(), std::nullopt);
        ASSERT_GE(rowOfStudy(*sidebar, openedStudy), 0);
    }
    QThreadPool::globalInstance()->waitForDone();

    // The next start lists only the study kept, and it is the one to go on with.
    ShellOpenHarness restarted(scratch.path(), /*holdCopies=*/false);
    ASSERT_EQ(studyFolders(scratch.path() / "library").size(), 1u);
    ASSERT_EQ(restarted.store().patients().size(), 1u);
    ASSERT_EQ(restarted.store().patients()[0]->studies().size(), 1u);
    EXPECT_EQ(restarted.store().patients()[0]->studies()[0]->id(), openedStudy);
    const auto recent = home::RecentStudy::mostRecent(restarted.store().patients(), 4);
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].id(), openedStudy);
}

// Of several studies copied from one disk, the opened one leads the recent studies
// after a restart, whichever the copy wrote last.
TEST(FreshLibraryCopyTest, TheOpenedStudyLeadsTheRecentOnesAfterTheCopyOfADisk)
{
    quor::test::TempDir scratch;
    for (int uid = 751; uid <= 754; ++uid) {
        bench::SyntheticSeries spec;
        spec.columns = spec.rows = 32;
        spec.slices = 16;
        spec.spacingMM = 0.8;
        spec.uidNumber = uid;
        spec.patientName = "PATIENT^" + std::to_string(uid);
        bench::writeSyntheticSeries(scratch.path() / "disk" / std::to_string(uid), spec);
    }
    std::string openedStudy;
    {
        ShellOpenHarness shell(scratch.path(), /*holdCopies=*/false);
        ASSERT_TRUE(shell.showWindow());
        ASSERT_TRUE(shell.openUntilSlicePainted(scratch.path() / "disk", 120000));
        ASSERT_TRUE(shell.waitForCopies(120000));
        ShellOpenHarness::settle();
        const auto selected = shell.store().selectedSeriesID();
        ASSERT_TRUE(selected);
        for (const auto& patient : shell.store().patients())
            for (const auto& study : patient->studies())
                for (const auto& series : study->series())
                    if (series->id() == *selected)
                        openedStudy = study->id();
        ASSERT_FALSE(openedStudy.empty());
    }
    QThreadPool::globalInstance()->waitForDone();
    ShellOpenHarness restarted(scratch.path(), /*holdCopies=*/false);
    ASSERT_EQ(restarted.store().patients().size(), 4u);
    const auto recent = home::RecentStudy::mostRecent(restarted.store().patients(), 4);
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front().id(), openedStudy);
}

} // namespace
} // namespace quor::app::test
