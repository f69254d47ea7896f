// SPDX-License-Identifier: LicenseRef-Quor
#include "home/StartScreenSections.h"

#include <algorithm>
#include <cmath>

namespace quor::home {

// Decides which optional blocks the start screen shows and works out its sizes, as functions
// without shared state. The order of the candidate list is the priority: chooseStartScreenSections
// measures its news-showing entries in turn through the caller's function and takes the first that
// fits, so recents give way before news. The width functions share cards of 160 points with
// 12-point gaps.
std::vector<StartScreenSections> StartScreenSections::candidates(bool recentsAvailable, bool newsAvailable)
{
    std::vector<StartScreenSections> list;
    if (recentsAvailable && newsAvailable)
        list.push_back({.recents = true, .news = true, .compact = false});
    if (newsAvailable)
        list.push_back({.recents = false, .news = true, .compact = false});
    if (recentsAvailable)
        list.push_back({.recents = true, .news = false, .compact = false});
    list.push_back({.recents = false, .news = false, .compact = false});
    list.push_back({.recents = false, .news = false, .compact = true});
    return list;
}

std::vector<library::ViewerMode> startScreenModes(bool showPano, bool showAnatomy)
{
    std::vector<library::ViewerMode> modes{library::ViewerMode::dental};
    if (showPano)
        modes.push_back(library::ViewerMode::pano);
    if (showAnatomy)
        modes.push_back(library::ViewerMode::anatomy);
    return modes;
}

int dropZoneHeight(const StartScreenSections& sections)
{
    if (sections.compact || (sections.recents && sections.news))
        return 132;
    if (sections.recents || sections.news)
        return 168;
    return 236;
}

int startScreenColumns(double widthPoints)
{
    if (widthPoints <= 0)
        return -1;
    // The added 12 makes up for the gap the last column lacks: at 724 points, (724 - 48 + 12) /
    // 172 is exactly 4, and at 723 it is 3.
    return static_cast<int>(std::floor((widthPoints - 48 + 12) / 172));
}

double whatsNewMaxWidth(int columns)
{
    // A count of -1, for a width not yet known, becomes 2 and gives 332.
    const int c = std::clamp(columns, 2, 4);
    return 160.0 * c + 12.0 * (c - 1);
}

double recentRowWidth(std::size_t count)
{
    // Handled first because `count - 1` is unsigned and would wrap around at 0.
    if (count == 0)
        return 0;
    return 160.0 * static_cast<double>(count) + 12.0 * static_cast<double>(count - 1);
}

StartScreenSections chooseStartScreenSections(bool hasRecents, double availableHeight,
                                              const std::function<double(const StartScreenSections&)>& idealHeight)
{
    for (const StartScreenSections& candidate : StartScreenSections::candidates(hasRecents, true)) {
        if (!candidate.news)
            continue; // while news is shown, the block-less arrangements give way to the scrolling one
        if (idealHeight(candidate) <= availableHeight)
            return candidate;
    }
    // Not one of the candidates, and returned unmeasured: it is the answer even when its ideal
    // height does not fit.
    return {.recents = false, .news = true, .compact = true};
}

} // namespace quor::home
