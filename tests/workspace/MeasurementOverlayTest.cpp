// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/MeasurementOverlay.h"

#include "OverlayCanvas.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace quor::workspace {
namespace {

using planning::Measurement;
using planning::MeasurementTool;
using testing::countPixels;
using testing::painted;
using testing::render;
using testing::sameRgb;

// 200 × 200 points showing 100 × 100 mm: 2 points per mm, plane (0, 0) at (100, 100).
const QRectF kRect(0, 0, 200, 200);

Measurement make(MeasurementTool tool, std::vector<core::Vec2> points, std::optional<int> number = {},
                 core::Vec2 labelOffset = {})
{
    Measurement m;
    m.id = core::Uuid::random();
    m.tool = tool;
    m.points = std::move(points);
    m.displayNumber = number;
    m.labelOffsetMM = labelOffset;
    return m;
}

std::optional<MeasurementHit> hit(const std::vector<Measurement>& list, QPointF at)
{
    return MeasurementOverlay::hitTest(list, at, kRect, 100, 100, {});
}

TEST(MeasurementOverlayTest, LabelTextAndAnchorByKind)
{
    struct Case {
        Measurement m;
        std::optional<QString> text;
        std::optional<core::Vec2> anchor;
    };
    const Case cases[] = {
        {make(MeasurementTool::distance, {{0, 0}, {3, 4}}), QStringLiteral("5.00 мм"), core::Vec2{1.5, 2}},
        {make(MeasurementTool::distance, {{0, 0}, {3, 4}}, 7), QStringLiteral("№7 · 5.00 мм"), core::Vec2{1.5, 2}},
        {make(MeasurementTool::angle, {{10, 0}, {0, 0}, {0, 10}}), QStringLiteral("90.0°"), core::Vec2{0, 0}},
        // An arm of zero length has no angle and so no label, but its vertex is still the anchor.
        {make(MeasurementTool::angle, {{0, 0}, {0, 0}, {0, 10}}), std::nullopt, core::Vec2{0, 0}},
        {make(MeasurementTool::distance, {{0, 0}}), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeasurementOverlay::labelText(c.m), c.text);
        EXPECT_EQ(MeasurementOverlay::labelAnchor(c.m), c.anchor);
    }
}

TEST(MeasurementOverlayTest, HitOrderIsLabelThenPointThenLine)
{
    // A ruler from view (60, 100) to (140, 100); its label box is (102, 102) … (166, 122).
    const Measurement ruler = make(MeasurementTool::distance, {{-20, 0}, {20, 0}});
    // A ruler whose first end lies in that label box, at view (104, 104).
    const Measurement inBox = make(MeasurementTool::distance, {{2, 2}, {2, 40}});
    // A vertical ruler at view x = 20 and a ruler whose end is at view (32, 40).
    const Measurement vertical = make(MeasurementTool::distance, {{-40, -40}, {-40, 40}});
    const Measurement nearEnd = make(MeasurementTool::distance, {{-34, -30}, {-34, -90}});
    // Two rulers with an end each 5 points from view (55, 50).
    const Measurement left = make(MeasurementTool::distance, {{-25, -25}, {-25, -5}});
    const Measurement right = make(MeasurementTool::distance, {{-20, -25}, {-20, -5}});

    struct Case {
        const char* what;
        std::vector<Measurement> list;
        QPointF pointer;
        std::optional<MeasurementHit> expected;
    };
    const Case cases[] = {
        {"label beats a point 1 point away", {ruler, inBox}, {105, 104},
         MeasurementHit{ruler.id, MeasurementHitKind::label(), std::hypot(105 - 134.0, 104 - 112.0)}},
        {"label box keeps its top-left edges", {ruler}, {102, 102},
         MeasurementHit{ruler.id, MeasurementHitKind::label(), std::hypot(32.0, 10.0)}},
        {"label box is 64 points wide whatever the text", {ruler}, {166, 110}, std::nullopt},
        {"point 10 away beats a line 2 away", {vertical, nearEnd}, {22, 40},
         MeasurementHit{nearEnd.id, MeasurementHitKind::point(0), 10}},
        {"equal point distances keep the first", {left, right}, {55, 50},
         MeasurementHit{left.id, MeasurementHitKind::point(0), 5}},
        {"equal point distances keep the first (swapped)", {right, left}, {55, 50},
         MeasurementHit{right.id, MeasurementHitKind::point(0), 5}},
        {"10 points from a segment's middle is no hit", {ruler}, {100, 90}, std::nullopt},
        {"8 points from a segment's middle hits the line", {ruler}, {100, 92},
         MeasurementHit{ruler.id, MeasurementHitKind::line(), 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = hit(c.list, c.pointer);
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (!result)
            continue;
        EXPECT_EQ(result->id, c.expected->id);
        EXPECT_EQ(result->kind, c.expected->kind);
        EXPECT_NEAR(result->distancePx, c.expected->distancePx, 1e-9);
    }
}

TEST(MeasurementOverlayTest, SegmentWithCoincidentEndsIsReachedWithinTheLineReach)
{
    // An angle whose vertex and third point coincide: no label, points and lines stay hittable.
    const Measurement bent = make(MeasurementTool::angle, {{-40, 0}, {0, 0}, {0, 0}});
    EXPECT_FALSE(MeasurementOverlay::labelBox(bent, kRect, 100, 100, {}));
    const auto onArm = hit({bent}, QPointF(50, 107));
    ASSERT_TRUE(onArm);
    EXPECT_EQ(onArm->kind, MeasurementHitKind::line());
    const auto atVertex = hit({bent}, QPointF(100, 111));
    ASSERT_TRUE(atVertex);
    EXPECT_EQ(atVertex->kind, MeasurementHitKind::point(1));
}

TEST(MeasurementOverlayTest, DrawsPointsLabelLeaderAndDashedMeasurementInProgress)
{
    const QColor yellow = ui::Palette::quorMeasure();
    MeasurementOverlay overlay;
    overlay.imageRect = kRect;
    overlay.widthMM = 100;
    overlay.heightMM = 100;
    // A finished ruler across the top with its label moved 20 mm down and 0 across.
    Measurement ruler = make(MeasurementTool::distance, {{-30, -40}, {30, -40}}, 3, {0, 20});
    // A finished ruler with its label at the anchor (no leader).
    Measurement plain = make(MeasurementTool::distance, {{-30, 40}, {-10, 40}});
    overlay.measurements = {ruler, plain};
    overlay.inProgress = make(MeasurementTool::distance, {{-40, 10}, {40, 10}});
    overlay.draggingHit = MeasurementHit{ruler.id, MeasurementHitKind::point(1), 0};

    const QImage image = render(overlay);
    auto isYellow = [&](const QColor& c) { return c.alpha() > 200 && sameRgb(c, yellow, 10); };
    auto isWhite = [](const QColor& c) { return c.alpha() > 150 && c.red() > 230 && c.blue() > 230; };

    // Points: ruler ends at view (40, 20) and (160, 20); the dragged one is 7 points wide with a white ring.
    EXPECT_TRUE(isYellow(image.pixelColor(40, 20)));
    EXPECT_TRUE(isYellow(image.pixelColor(160 + 6, 20)));
    EXPECT_FALSE(isYellow(image.pixelColor(40 + 6, 14)));
    EXPECT_GT(countPixels(image, QRect(166, 17, 4, 6), isWhite), 0);
    // The label sits 6 points right and below its point (anchor (100, 20) + offset 40 points down).
    EXPECT_GT(countPixels(image, QRect(106, 66, 70, 16), isYellow), 20);
    // The leader runs from (100, 20) to (100, 60), dashed at half opacity.
    int leaderOn = 0;
    for (int y = 28; y < 58; ++y)
        leaderOn += painted(image.pixelColor(100, y)) ? 1 : 0;
    EXPECT_GT(leaderOn, 8);
    EXPECT_LT(leaderOn, 26);
    EXPECT_LT(image.pixelColor(100, 40).alpha(), 200);
    // The ruler being drawn (y = 120) is dashed and unlabelled.
    int dashOn = 0;
    for (int x = 30; x < 170; ++x)
        dashOn += image.pixelColor(x, 120).alpha() > 100 ? 1 : 0;
    EXPECT_GT(dashOn, 60);
    EXPECT_LT(dashOn, 120);
    EXPECT_EQ(countPixels(image, QRect(104, 124, 70, 20), painted), 0);
}

TEST(MeasurementOverlayTest, HoverEmphasisesTheFinishedMeasurementOnly)
{
    MeasurementOverlay overlay;
    overlay.imageRect = kRect;
    overlay.widthMM = 100;
    overlay.heightMM = 100;
    Measurement ruler = make(MeasurementTool::distance, {{-30, -40}, {30, -40}});
    overlay.inProgress = make(MeasurementTool::distance, {{-30, 40}, {30, 40}});
    overlay.inProgress->id = ruler.id; // even a shared id does not emphasise the one being drawn
    overlay.measurements = {ruler};
    overlay.hoveredMeasurementID = ruler.id;
    const QImage image = render(overlay);
    // Hovered finished ruler: dots of radius 5 and a 2.4 line; the one in progress keeps radius 4.
    EXPECT_GT(image.pixelColor(43, 22).alpha(), 250);
    EXPECT_LT(image.pixelColor(43, 182).alpha(), 128);
    EXPECT_GT(image.pixelColor(100, 18).alpha(), 0); // the thick line reaches 1.2 points off its centre
    EXPECT_EQ(countPixels(image, QRect(50, 178, 100, 1), painted), 0);
}

} // namespace
} // namespace quor::workspace
