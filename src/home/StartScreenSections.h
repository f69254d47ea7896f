// SPDX-License-Identifier: LicenseRef-Quor
// The start screen's arrangements and the sizes that follow from its width.
#pragma once

#include "library/ViewerMode.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace quor::home {

/// One arrangement of the start screen: which optional blocks are shown and
/// whether the small drop zone is used. Plain value; it is its own identity.
struct StartScreenSections {
    bool recents = false;
    bool news = false;
    bool compact = false;

    bool operator==(const StartScreenSections&) const = default;

    /// The arrangements to try, richest first; the list always ends with the two
    /// block-less ones, so some arrangement is always chosen.
    static std::vector<StartScreenSections> candidates(bool recentsAvailable, bool newsAvailable);
};

/// The modes a recent-study card offers: dental always, then pano and anatomy
/// when their settings switches are on, in mode order.
std::vector<library::ViewerMode> startScreenModes(bool showPano, bool showAnatomy);

/// Drop-zone height in points for an arrangement: 236 with neither block, 168
/// with one, 132 with both or when compact.
int dropZoneHeight(const StartScreenSections& sections);

/// How many 160-point columns with 12-point gaps fit the start screen's width
/// less 48 points; -1 before the width is known (0).
int startScreenColumns(double widthPoints);

/// The what's-new section's maximum width: columns clamped to 2...4 (332, 504 or 676).
double whatsNewMaxWidth(int columns);

/// The width of a row of `count` recent-study cards (0 for none).
double recentRowWidth(std::size_t count);

/// The arrangement shown for an available height: the first news-showing
/// candidate whose ideal height fits, else the compact scrolling one.
/// `idealHeight` measures an arrangement in points.
StartScreenSections chooseStartScreenSections(bool hasRecents, double availableHeight,
                                              const std::function<double(const StartScreenSections&)>& idealHeight);

} // namespace quor::home

template <>
struct std::hash<quor::home::StartScreenSections> {
    std::size_t operator()(const quor::home::StartScreenSections& s) const noexcept
    {
        return (static_cast<std::size_t>(s.recents) << 2) | (static_cast<std::size_t>(s.news) << 1) |
               static_cast<std::size_t>(s.compact);
    }
};
