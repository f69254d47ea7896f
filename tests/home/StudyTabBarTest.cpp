// SPDX-License-Identifier: LicenseRef-Quor
#include "home/StudyTabBar.h"

#include "HomeTestData.h"
#include "library/LibraryStore.h"
#include "ui/QuorCloseButton.h"
#include "ui/QuorMenuList.h"

#include <gtest/gtest.h>

namespace quor::home {
namespace {

using namespace test;

class StudyTabBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.setPatients({makePatient("pa", "ИВАНОВ^ИВАН", {makeStudy("sa", {makeSeries("a", 1)}, std::nullopt)}),
                           makePatient("pb", "ПЕТРОВА^АННА", {makeStudy("sb", {makeSeries("b", 1)}, std::nullopt)}),
                           makePatient("pc", "СИДОРОВ^ПЁТР", {makeStudy("sc", {makeSeries("c", 1)}, std::nullopt)})});
        for (const char* id : {"a", "b", "c"})
            store.openTab(id);
    }

    /// The open menu's study rows: "<title>[ ✓]" in order.
    static std::vector<std::string> rows(const StudyTabBar& bar)
    {
        std::vector<std::string> out;
        if (!bar.openList())
            return out;
        for (const ui::QuorMenuItem* item : bar.openList()->findChildren<ui::QuorMenuItem*>()) {
            if (item->objectName().isEmpty())
                continue;
            EXPECT_TRUE(item->options().selected.has_value()); // every study row keeps the check column
            out.push_back(item->options().title.toStdString() + (item->options().selected.value_or(false) ? " ✓" : ""));
        }
        return out;
    }

    static void closeRow(const StudyTabBar& bar, const char* seriesID)
    {
        for (ui::QuorCloseButton* button : bar.openList()->findChildren<ui::QuorCloseButton*>()) {
            if (button->objectName() == QString::fromLatin1(seriesID))
                emit button->clicked();
        }
    }

    library::LibraryStore store{library::LibraryStore::Services{}};
    int libraryOpened = 0;
};

TEST_F(StudyTabBarTest, ClosingATabMovesTheSelectionToTheTabBeforeIt)
{
    struct Case {
        const char* selected;
        const char* closed;
        std::optional<std::string> selectedAfter;
        std::vector<std::string> tabsAfter;
    } cases[] = {
        {"b", "b", "a", {"a", "c"}}, // the selected second of three: the first
        {"a", "a", "b", {"b", "c"}}, // the selected first: the one now first
        {"c", "a", "c", {"b", "c"}}, // another tab: the selection stays
        {"b", "gone", "b", {"a", "b", "c"}}, // not in the list: nothing changes
    };
    for (const Case& c : cases) {
        SetUp();
        store.setSelectedSeriesID(c.selected);
        StudyTabBar bar(store, [] {});
        bar.setOpen(true);
        ASSERT_EQ(rows(bar).size(), 3u);
        store.closeTab(c.closed);
        EXPECT_EQ(store.selectedSeriesID(), c.selectedAfter) << c.closed;
        EXPECT_EQ(store.openTabs(), c.tabsAfter) << c.closed;
        EXPECT_EQ(rows(bar).size(), c.tabsAfter.size()) << c.closed; // the menu follows and stays open
        EXPECT_TRUE(bar.isOpen());
    }
}

TEST_F(StudyTabBarTest, PillMenuRowsAndTheirActions)
{
    store.setSelectedSeriesID("b");
    StudyTabBar bar(store, [this] { ++libraryOpened; });
    EXPECT_EQ(bar.patientName(), QStringLiteral("ПЕТРОВА А."));
    EXPECT_EQ(bar.helpText(), QStringLiteral("ПЕТРОВА А. — открытые исследования"));
    const int wide = bar.sizeHint().width();

    bar.setOpen(true);
    EXPECT_EQ(rows(bar), (std::vector<std::string>{"ИВАНОВ И. · Исследование", "ПЕТРОВА А. · Исследование ✓",
                                                    "СИДОРОВ П. · Исследование"}));
    // The close button keeps the menu open, one row fewer.
    closeRow(bar, "c");
    EXPECT_TRUE(bar.isOpen());
    EXPECT_EQ(rows(bar).size(), 2u);

    // Choosing a row closes the menu, then selects.
    for (ui::QuorMenuItem* item : bar.openList()->findChildren<ui::QuorMenuItem*>()) {
        if (item->objectName() == QStringLiteral("a")) {
            item->trigger();
            break;
        }
    }
    EXPECT_FALSE(bar.isOpen());
    EXPECT_EQ(store.selectedSeriesID(), "a");
    EXPECT_EQ(bar.patientName(), QStringLiteral("ИВАНОВ И."));
    EXPECT_LT(bar.sizeHint().width(), wide); // a shorter name, a narrower pill

    bar.setOpen(true);
    bar.openList()->items().last()->trigger();
    EXPECT_EQ(libraryOpened, 1);
    EXPECT_FALSE(bar.isOpen());
}

TEST_F(StudyTabBarTest, NothingSelectedOrUnknownSeries)
{
    store.setSelectedSeriesID(std::nullopt);
    StudyTabBar bar(store, [] {});
    EXPECT_EQ(bar.patientName(), QStringLiteral("—"));
    EXPECT_EQ(bar.helpText(), QStringLiteral("— — открытые исследования"));
    bar.setOpen(true);
    for (const std::string& row : rows(bar))
        EXPECT_FALSE(row.ends_with("✓")) << row;

    store.setPatients({}); // the store forgets the series behind the tabs
    EXPECT_EQ(rows(bar), (std::vector<std::string>{"Исследование", "Исследование", "Исследование"}));

    // A very long name is cut: the pill never grows past its cap.
    store.setPatients({makePatient("p", std::string(200, 'W'), {makeStudy("s", {makeSeries("a", 1)}, std::nullopt)})});
    store.setSelectedSeriesID("a");
    EXPECT_LE(bar.sizeHint().width(), 24 + 14 + 7 + 280 + 7 + 40 + 7 + 11);
}

} // namespace
} // namespace quor::home
