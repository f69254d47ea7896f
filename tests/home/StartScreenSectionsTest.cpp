// SPDX-License-Identifier: LicenseRef-Quor
#include "home/StartScreenSections.h"

#include <gtest/gtest.h>

#include <map>

namespace quor::home {
namespace {

using library::ViewerMode;
using S = StartScreenSections;

// The flags of an arrangement are independent, and the expectations below compare whole
// arrangements. compact is the fallback with both blocks off; a compact arrangement that keeps
// news also exists and is spelled out where it is needed.
constexpr S both{.recents = true, .news = true, .compact = false};
constexpr S newsOnly{.recents = false, .news = true, .compact = false};
constexpr S recentsOnly{.recents = true, .news = false, .compact = false};
constexpr S neither{.recents = false, .news = false, .compact = false};
constexpr S compact{.recents = false, .news = false, .compact = true};

// The first argument says whether recents can be shown, the second whether news can. A block that
// can't be shown removes every candidate containing it, while neither and compact stay in each
// list. Vector equality checks the order too: news alone must come before recents alone.
TEST(StartScreenSectionsTest, CandidatesAreTriedRichestFirstAndEndWithoutBlocks)
{
    EXPECT_EQ(S::candidates(true, true), (std::vector<S>{both, newsOnly, recentsOnly, neither, compact}));
    EXPECT_EQ(S::candidates(false, true), (std::vector<S>{newsOnly, neither, compact}));
    EXPECT_EQ(S::candidates(true, false), (std::vector<S>{recentsOnly, neither, compact}));
    EXPECT_EQ(S::candidates(false, false), (std::vector<S>{neither, compact}));
}

// Compact decides first and gives 132 whatever blocks are on. Otherwise the height falls as blocks
// are added: 236 with none, 168 with either one, 132 with both.
TEST(StartScreenSectionsTest, DropZoneHeightFollowsTheArrangement)
{
    const struct {
        S sections;
        int height;
    } cases[] = {{{.recents = true, .news = true, .compact = true}, 132}, {compact, 132}, {both, 132},
                 {recentsOnly, 168}, {newsOnly, 168}, {neither, 236}};
    for (const auto& c : cases)
        EXPECT_EQ(dropZoneHeight(c.sections), c.height) << c.sections.recents << c.sections.news << c.sections.compact;
}

// The thresholds lie 172 apart: a 160 card plus a 12 gap. They match floor((width - 36) / 172):
// 207 gives 0, 208 gives 1, and 0 gives -1, so callers must expect a negative count.
TEST(StartScreenSectionsTest, ColumnsAndWidthsFollowTheWidth)
{
    const struct {
        double width;
        int columns;
        // The row width of the column count held between 2 and 4: 332 is two cards and one gap,
        // 676 four cards and three gaps.
        double whatsNew;
    } cases[] = {{0, -1, 332}, {207, 0, 332}, {208, 1, 332}, {379, 1, 332}, {380, 2, 332},
                 {552, 3, 504}, {724, 4, 676}, {2000, 11, 676}};
    for (const auto& c : cases) {
        EXPECT_EQ(startScreenColumns(c.width), c.columns) << c.width;
        EXPECT_EQ(whatsNewMaxWidth(startScreenColumns(c.width)), c.whatsNew) << c.width;
    }
    // No cards means no gap either, so the width is 0 and not -12. Three cards take 3 * 160 + 2 *
    // 12 = 504.
    EXPECT_EQ(recentRowWidth(0), 0);
    EXPECT_EQ(recentRowWidth(1), 160);
    EXPECT_EQ(recentRowWidth(3), 504);
}

// The first switch adds pano and the second anatomy; dental is there even with both off. Pano goes
// between the other two, not at the end.
TEST(StartScreenSectionsTest, RecentModesFollowTheSwitches)
{
    EXPECT_EQ(startScreenModes(false, false), (std::vector<ViewerMode>{ViewerMode::dental}));
    EXPECT_EQ(startScreenModes(false, true), (std::vector<ViewerMode>{ViewerMode::dental, ViewerMode::anatomy}));
    EXPECT_EQ(startScreenModes(true, true),
              (std::vector<ViewerMode>{ViewerMode::dental, ViewerMode::pano, ViewerMode::anatomy}));
}

TEST(StartScreenSectionsTest, TheFirstNewsArrangementThatFitsIsChosenElseTheCompactOne)
{
    // Ideal heights of a typical screen: both blocks 700, news alone 500.
    const std::map<std::pair<bool, bool>, double> heights = {
        {{true, true}, 700}, {{false, true}, 500}, {{true, false}, 400}, {{false, false}, 300}};
    // Compact is not part of the key, so a compact arrangement would measure the same as its roomy
    // twin.
    auto measure = [&](const S& s) { return heights.at({s.recents, s.news}); };
    const S scrolling{.recents = false, .news = true, .compact = true};
    const struct {
        bool hasRecents;
        double available;
        S chosen;
    } cases[] = {
        {true, 800, both},      {true, 700, both},           {true, 699, newsOnly},
        {true, 500, newsOnly},  {true, 450, scrolling},      // recents go before news; never recents alone
        {false, 800, newsOnly}, {false, 499, scrolling},
    };
    for (const auto& c : cases) {
        const S chosen = chooseStartScreenSections(c.hasRecents, c.available, measure);
        EXPECT_EQ(chosen, c.chosen) << c.hasRecents << " " << c.available;
    }
    EXPECT_EQ(dropZoneHeight(scrolling), 132);
}

} // namespace
} // namespace quor::home
