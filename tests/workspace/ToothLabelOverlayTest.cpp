// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/ToothLabelOverlay.h"

#include "OverlayCanvas.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace quor::workspace {
namespace {

using teeth::FindingSource;
using teeth::ToothLabel;
using teeth::ToothSection;
using teeth::ToothSections;
using testing::countPixels;
using testing::painted;
using testing::render;
using ui::Palette;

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
    nearFaded.opacity = 0.1;
    const std::vector<ToothBadge> nearest{far, nearFaded};
    EXPECT_EQ(ToothLabelOverlay::hitBadge(nearest, p)->id, nearFaded.id);

    const ToothBadge left = badgeAt({45, 50});
    const ToothBadge right = badgeAt({55, 50});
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
        overlay.alignedID = c.aligned ? std::optional(badge.id) : std::optional(core::Uuid::random());
        overlay.hoveredID = c.hovered ? std::optional(badge.id) : std::nullopt;
        const ToothBadgeColours look = overlay.colours(badge);
        EXPECT_EQ(look.border, c.border) << c.name;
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
    EXPECT_EQ(countPixels(render(overlay), outside, painted), 0);

    overlay.notedIDs = {overlay.badges[0].id};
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
    EXPECT_LT(faded, full * 6 / 10);
}

// A 200 × 200 pane whose image shows 100 × 100 mm of the axial plane z = 10 centred on
// (50, 50): 2 points per mm, volume point (x, y) at view (2x, 2y).
PanePlane axialPlane()
{
    PanePlane plane;
    plane.planeCenterMM = {50, 50, 10};
    plane.imageRect = QRectF(0, 0, 200, 200);
    plane.widthMM = 100;
    plane.heightMM = 100;
    return plane;
}

ToothLabel labelAt(std::vector<double> centroid, FindingSource source = FindingSource::model)
{
    ToothLabel label;
    label.id = core::Uuid::random();
    label.fdi = 21;
    label.centroidMM = std::move(centroid);
    label.source = source;
    label.confidence = 0.7;
    return label;
}

TEST(ToothLabelOverlayTest, CentroidBadgesFadeWithDistanceAndStayInsideThePane)
{
    const QSizeF pane(200, 200);
    struct Case {
        const char* name;
        std::vector<double> centroid;
        std::optional<double> opacity;
    };
    const Case cases[] = {
        {"on the plane", {20, 30, 10}, 1.0},
        {"4 mm away", {20, 30, 14}, 0.45},
        {"2 mm below", {20, 30, 8}, 0.725},
        {"beyond 4 mm", {20, 30, 14.01}, std::nullopt},
        {"left of the pane", {-0.5, 30, 10}, std::nullopt},
        {"two coordinates", {20, 30}, std::nullopt},
    };
    for (const Case& c : cases) {
        const ToothLabel label = labelAt(c.centroid, FindingSource::user);
        const auto badges = toothBadges(std::span(&label, 1), {}, axialPlane(), pane);
        ASSERT_EQ(badges.size(), c.opacity ? 1u : 0u) << c.name;
        if (!c.opacity)
            continue;
        EXPECT_NEAR(badges[0].opacity, *c.opacity, 1e-9) << c.name;
        EXPECT_EQ(badges[0].point, QPointF(40, 60)) << c.name;
        EXPECT_EQ(badges[0].id, label.id);
        EXPECT_TRUE(badges[0].byDoctor);
        EXPECT_EQ(badges[0].fdi, 21);
        EXPECT_DOUBLE_EQ(badges[0].confidence, 0.7);
    }
    const ToothLabel label = labelAt({20, 30, 10});
    EXPECT_TRUE(toothBadges(std::span(&label, 1), {}, axialPlane(), QSizeF(0, 200)).empty());
    EXPECT_FALSE(toothBadges(std::span(&label, 1), {}, axialPlane(), pane)[0].byDoctor);
}

TEST(ToothLabelOverlayTest, SectionBadgesNeedFourPointsNearTheSlice)
{
    const QSizeF pane(200, 200);
    // The centroid would put the badge elsewhere: a section always wins over it.
    const ToothLabel label = labelAt({90, 90, 10});
    const auto badgesOf = [&](std::vector<core::Float3> points) {
        ToothSections sections;
        sections[label.id] = ToothSection::fromPoints(std::move(points));
        return toothBadges(std::span(&label, 1), sections, axialPlane(), pane);
    };
    // Four points within 0.6 mm of z = 10 and one far off the plane.
    const auto four = badgesOf({{10, 10, 10.5f}, {20, 10, 9.5f}, {20, 20, 10}, {10, 20, 10}, {15, 15, 11}});
    ASSERT_EQ(four.size(), 1u);
    EXPECT_EQ(four[0].point, QPointF(30, 30));
    EXPECT_DOUBLE_EQ(four[0].opacity, 1.0);

    EXPECT_TRUE(badgesOf({{10, 10, 10}, {20, 10, 10}, {20, 20, 10}, {10, 20, 11}}).empty()) << "three near points";
    EXPECT_TRUE(badgesOf({{10, 10, 20}, {20, 10, 20}, {20, 20, 20}, {10, 20, 20}}).empty()) << "far from the slice";
    EXPECT_TRUE(badgesOf({{-10, 10, 10}, {-20, 10, 10}, {-20, 20, 10}, {-10, 20, 10}}).empty()) << "off the pane";
}

} // namespace
} // namespace quor::workspace
