// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/ToothLabelOverlay.h"

#include "OverlayCanvas.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace quor::workspace {
namespace {

using testing::countPixels;
using testing::painted;
using testing::render;
using ui::Palette;

// Checks the tooth number badges by calling the overlay's functions directly: which badge a point
// hits, what text it shows and which colours its state gives. Only the note marker test renders an
// image and reads its pixels. `badgeAt` gives each badge a fresh random id, and the tests then
// override just the fields they are about. Alignment, hover and notes are kept in the overlay as
// ids, so a badge has to keep its id for those states to find it.
ToothBadge badgeAt(QPointF point, std::int64_t fdi = 11)
{
    return ToothBadge{core::Uuid::random(), fdi, 0.9, false, point, 1.0};
}

TEST(ToothLabelOverlayTest, HitTestWindowIsInclusiveAndCheckedBeforeDistance)
{
    const QPointF p(100, 100);
    struct Case {
        const char* name;
        QPointF badge;
        bool hit;
    };
    // The window is a rectangle reaching 16 points sideways and 13 upwards, edges included. The
    // corner (116, 87) is about 20.6 points from the pointer and still hits, while (100, 86) is
    // only 14 away and misses. A plain radius could not give both results.
    const Case cases[] = {
        {"corner of the window", {116, 87}, true},
        {"just beyond the side", {116.01, 100}, false},
        {"just beyond the top", {100, 86.99}, false},
        {"14 straight above", {100, 86}, false},
        {"16 straight beside", {84, 100}, true},
    };
    for (const Case& c : cases) {
        const std::vector<ToothBadge> badges{badgeAt(c.badge)};
        EXPECT_EQ(ToothLabelOverlay::hitBadge(badges, p).has_value(), c.hit) << c.name;
    }
    EXPECT_FALSE(ToothLabelOverlay::hitBadge({}, p).has_value());
}

TEST(ToothLabelOverlayTest, HitTestPicksNearestAndEarliestOnTies)
{
    const QPointF p(50, 50);
    ToothBadge far = badgeAt({60, 50});
    ToothBadge nearFaded = badgeAt({53, 50});
    // Opacity has no say in the choice: the faded badge is 3 points away, the other 10, so the
    // faded one wins.
    nearFaded.opacity = 0.1;
    const std::vector<ToothBadge> nearest{far, nearFaded};
    EXPECT_EQ(ToothLabelOverlay::hitBadge(nearest, p)->id, nearFaded.id);

    const ToothBadge left = badgeAt({45, 50});
    const ToothBadge right = badgeAt({55, 50});
    // Both badges are 5 points away, so the list order decides. The reversed list below shows that
    // it is the position in the list that counts, not the side.
    const std::vector<ToothBadge> tie{left, right};
    EXPECT_EQ(ToothLabelOverlay::hitBadge(tie, p)->id, left.id);
    const std::vector<ToothBadge> tieReversed{right, left};
    EXPECT_EQ(ToothLabelOverlay::hitBadge(tieReversed, p)->id, right.id);
}

TEST(ToothLabelOverlayTest, BadgeTextShowsQuestionMarkBelowOne)
{
    EXPECT_EQ(ToothLabelOverlay::badgeText(47), QStringLiteral("47"));
    EXPECT_EQ(ToothLabelOverlay::badgeText(1), QStringLiteral("1"));
    EXPECT_EQ(ToothLabelOverlay::badgeText(0), QStringLiteral("?"));
    EXPECT_EQ(ToothLabelOverlay::badgeText(-5), QStringLiteral("?"));
}

TEST(ToothLabelOverlayTest, StateColours)
{
    const QColor text = Palette::quorText();
    const QColor accent = Palette::quorAccent();
    const QColor clear(Qt::transparent);
    struct Case {
        const char* name;
        bool aligned;
        bool byDoctor;
        bool hovered;
        QColor border;
        QColor tint;
    };
    // Alignment outranks the doctor's mark: "aligned hovered" has both and keeps the accent.
    // Hovering changes the tint in all three states, but the border only for a model number, from
    // white at 0.12 to the text colour at 0.45.
    const Case cases[] = {
        {"aligned", true, false, false, Palette::withOpacity(accent, 0.9), Palette::withOpacity(accent, 0.26)},
        {"aligned hovered", true, true, true, Palette::withOpacity(accent, 0.9), Palette::withOpacity(accent, 0.4)},
        {"by doctor", false, true, false, Palette::withOpacity(text, 0.9), clear},
        {"by doctor hovered", false, true, true, Palette::withOpacity(text, 0.9), Palette::withOpacity(text, 0.18)},
        {"model", false, false, false, Palette::white(0.12), clear},
        {"model hovered", false, false, true, Palette::withOpacity(text, 0.45), Palette::withOpacity(text, 0.18)},
    };
    for (const Case& c : cases) {
        ToothBadge badge = badgeAt({10, 10});
        badge.byDoctor = c.byDoctor;
        ToothLabelOverlay overlay;
        overlay.badges = {badge};
        // A random id rather than none: some other tooth is aligned, so the colours must compare
        // ids and not merely ask whether an alignment exists.
        overlay.alignedID = c.aligned ? std::optional(badge.id) : std::optional(core::Uuid::random());
        overlay.hoveredID = c.hovered ? std::optional(badge.id) : std::nullopt;
        const ToothBadgeColours look = overlay.colours(badge);
        EXPECT_EQ(look.border, c.border) << c.name;
        // Transparent colours can differ in their red, green and blue and then compare unequal, so
        // a tint with zero alpha is first replaced by `clear`.
        EXPECT_EQ(look.tint.alpha() == 0 ? clear : look.tint, c.tint) << c.name;
    }
}

TEST(ToothLabelOverlayTest, LowConfidenceDimsOnlyModelNumbers)
{
    const ToothLabelOverlay overlay;
    struct Case {
        double confidence;
        bool byDoctor;
        double textOpacity;
    };
    // 0.6 appears in two roles here. As a confidence it is the lowest value with full text, so
    // 0.59 is dimmed; as an opacity it is what dimmed text gets. A doctor's number stays full even
    // at 0.3.
    for (const Case c : {Case{0.3, true, 1.0}, Case{0.3, false, 0.6}, Case{0.6, false, 1.0}, Case{0.59, false, 0.6}}) {
        ToothBadge badge = badgeAt({0, 0});
        badge.confidence = c.confidence;
        badge.byDoctor = c.byDoctor;
        EXPECT_EQ(overlay.colours(badge).text, Palette::withOpacity(Palette::quorText(), c.textOpacity))
            << c.confidence << " " << c.byDoctor;
    }
}

TEST(ToothLabelOverlayTest, NoteMarkerSitsOnTheCornerAndFadesWithTheBadge)
{
    ToothLabelOverlay overlay;
    overlay.badges = {badgeAt({100, 100}, 36)};
    const QRectF badge = overlay.badgeRect(overlay.badges[0]);
    EXPECT_DOUBLE_EQ(badge.height(), 18.0);
    const QRectF marker = overlay.noteMarkerRect(overlay.badges[0]);
    EXPECT_GT(marker.right(), badge.right());
    EXPECT_LT(marker.top(), badge.top());
    // Only the part of the marker outside the badge tells whether it was drawn.
    const QRect outside = QRectF(badge.right() + 1, marker.top(), marker.right() - badge.right() - 1,
                                 badge.top() - marker.top())
                              .toAlignedRect()
                              .united(QRectF(badge.right() + 1, marker.top(), marker.right() - badge.right() - 1,
                                             marker.height())
                                          .toAlignedRect());
    // With `notedIDs` still empty nothing may be painted here, which also proves that the badge
    // itself does not reach into the measured area.
    EXPECT_EQ(countPixels(render(overlay), outside, painted), 0);

    overlay.notedIDs = {overlay.badges[0].id};
    // `countPixels` serves only to walk the area: the predicate adds up alpha and returns false,
    // and the count is ignored.
    const auto alphaSum = [&](const QImage& image) {
        int sum = 0;
        countPixels(image, outside, [&](const QColor& c) {
            sum += c.alpha();
            return false;
        });
        return sum;
    };
    const int full = alphaSum(render(overlay));
    EXPECT_GT(full, 0);
    overlay.badges[0].opacity = 0.45;
    const int faded = alphaSum(render(overlay));
    EXPECT_GT(faded, 0);
    // Opacity 0.45 should leave about 45% of the alpha. The limit of 60% leaves room for rounding:
    // a full sum of 1000 has to fall below 600.
    EXPECT_LT(faded, full * 6 / 10);
}

} // namespace
} // namespace quor::workspace
