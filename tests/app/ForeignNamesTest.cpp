// SPDX-License-Identifier: LicenseRef-Quor
// Names and descriptions in the character sets other makers' devices write (declared
// Cyrillic, ISO 2022 escapes, Latin-1, none at all over code page 1251 or UTF-8), rewritten
// by DCMTK: opened from one folder through the main window, they read right in the
// sidebar, and again at the next start from the library the copy made.
#include "DicomSeriesFixture.h"
#include "ShellOpenHarness.h"
#include "home/SidebarListModel.h"
#include "home/SidebarView.h"
#include "library/LibraryFormatting.h"
#include "shell/ContentView.h"
#include "support/TempDir.h"

#include "../library/ForeignStudyFixture.h"

#include <QtCore/QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace quor::app::test {
namespace {

namespace fs = std::filesystem;

struct NameCase {
    const char* characterSet; ///< nullptr: the element is removed
    std::string name;         ///< bytes as the device wrote them
    std::string description;
    std::string shownName; ///< UTF-8, as the sidebar shows it
    std::string shownDescription;
};

const std::vector<NameCase>& nameCases()
{
    static const std::vector<NameCase> cases = {
        // "Иванов^Иван", "КТ челюсти" in ISO 8859-5.
        {"ISO_IR 144", "\xB8\xD2\xD0\xDD\xDE\xD2^\xB8\xD2\xD0\xDD", "\xBA\xC2 \xE7\xD5\xDB\xEE\xE1\xE2\xD8",
         "Иванов Иван", "КТ челюсти"},
        // "Соколова^Мария" after ESC - L, the escape of ISO 2022 IR 144.
        {"\\ISO 2022 IR 144", "\x1B-L\xC1\xDE\xDA\xDE\xDB\xDE\xD2\xD0^\xBC\xD0\xE0\xD8\xEF", "\x1B-L\xBA\xC2",
         "Соколова Мария", "КТ"},
        // "Müller^Jürgen", "Kieferhöhle" in Latin-1, declared and not.
        {"ISO_IR 100", "M\xFCller^J\xFCrgen", "Kieferh\xF6hle", "Müller Jürgen", "Kieferhöhle"},
        {nullptr, "H\xE9l\xE8ne^Dupont", "Contr\xF4le", "Hélène Dupont", "Contrôle"},
        // "Сидоров^Сидор", "КТ зубов" in code page 1251 with no character set.
        {nullptr, "\xD1\xE8\xE4\xEE\xF0\xEE\xE2^\xD1\xE8\xE4\xEE\xF0", "\xCA\xD2 \xE7\xF3\xE1\xEE\xE2",
         "Сидоров Сидор", "КТ зубов"},
        {nullptr, "Кузнецов^Кузьма", "Панорама", "Кузнецов Кузьма", "Панорама"},
    };
    return cases;
}

/// Writes each case as a small series of its own patient below `folder`, its texts set by
/// DCMTK's dcmodify as another maker's software leaves them.
bool writeCases(const fs::path& folder)
{
    for (std::size_t i = 0; i < nameCases().size(); ++i) {
        const NameCase& c = nameCases()[i];
        bench::SyntheticSeries spec;
        spec.columns = spec.rows = 32;
        spec.slices = 8;
        spec.uidNumber = 880 + static_cast<int>(i);
        const fs::path series = folder / std::to_string(i);
        bench::writeSyntheticSeries(series, spec);
        std::string command = "dcmodify -nb -ie -i '(0010,0020)=FN-" + std::to_string(i) + "'";
        command += c.characterSet ? " -i '(0008,0005)=" + std::string(c.characterSet) + "'" : " -ea '(0008,0005)'";
        command += " -i '(0010,0010)=" + c.name + "' -i '(0008,1030)=" + c.description + "' '" + series.string() + "'/*";
        if (!library::test::runQuietly(command))
            return false;
    }
    return true;
}

/// Display name -> study description of every single-series row of the sidebar.
std::map<std::string, std::string> sidebarTexts(ShellOpenHarness& shell)
{
    shell.window().content().toggleLibrary();
    ShellOpenHarness::settle();
    std::map<std::string, std::string> texts;
    auto* sidebar = shell.window().findChild<home::SidebarView*>();
    if (!sidebar)
        return texts;
    for (const home::SidebarRow& row : sidebar->model().rows())
        if (row.kind == home::SidebarRow::Kind::single && row.study)
            texts[row.title.toStdString()] = row.study->description();
    return texts;
}

TEST(ForeignNamesTest, NamesInOtherMakersCharacterSetsReadRightInTheSidebarAndAfterARestart)
{
    if (!library::test::haveTool("dcmodify"))
        GTEST_SKIP() << "DCMTK is installed by scripts/bootstrap";
    quor::test::TempDir scratch;
    ASSERT_TRUE(writeCases(scratch.path() / "disk"));
    std::map<std::string, std::string> expected;
    for (const NameCase& c : nameCases())
        expected[c.shownName] = c.shownDescription;

    {
        ShellOpenHarness shell(scratch.path(), /*holdCopies=*/false);
        ASSERT_TRUE(shell.showWindow());
        ASSERT_TRUE(shell.openUntilSlicePainted(scratch.path() / "disk", 120000))
            << shell.store().lastError().value_or("no pane painted");
        ASSERT_TRUE(shell.waitForCopies(120000));
        EXPECT_EQ(sidebarTexts(shell), expected);
    }
    QThreadPool::globalInstance()->waitForDone();

    ShellOpenHarness restarted(scratch.path(), /*holdCopies=*/false);
    ASSERT_TRUE(restarted.showWindow());
    EXPECT_EQ(sidebarTexts(restarted), expected);
    std::vector<std::string> names;
    for (const auto& patient : restarted.store().patients())
        names.push_back(library::formatPersonName(patient->name()));
    std::ranges::sort(names);
    std::vector<std::string> expectedNames;
    for (const auto& [name, description] : expected)
        expectedNames.push_back(name);
    EXPECT_EQ(names, expectedNames);
}

} // namespace
} // namespace quor::app::test
