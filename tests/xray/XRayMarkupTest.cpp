// SPDX-License-Identifier: LicenseRef-Quor
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "xray/XRayRecords.h"

namespace quor::xray {
namespace {

// Pins down the arithmetic behind marks drawn on a film: a ruler's length and its text,
// calibration from a known length, mapping a point onto the turned picture, tool names, and
// panning. Ruler ends are fractions of the picture, and this width and height turn them into
// pixels. The two differ, so mixing up the axes changes the expected numbers. The tests share only
// constants, so they can run in any order.
constexpr int width = 576;
constexpr int height = 846;
const XRayRuler halfWidth{{0.25, 0.5}, {0.75, 0.5}}; // 288 pixels across

TEST(XRayRulerLength, PixelsOrMillimetresInTheLocalesForm)
{
    struct Case {
        const char* what;
        XRayRuler ruler;
        std::optional<XRayPixelSize> markup;
        std::optional<XRayPixelSize> image;
        std::string text;
    };
    // Without a pixel size the length stays in pixels with one decimal; millimetres get two. The
    // markup's size replaces the image's instead of multiplying it: 288 * 0.1 = 28.80. The
    // vertical ruler gives 846 * 2.0 = 1692, enough to need the grouping separator.
    const std::vector<Case> cases = {
        {"no calibration", halfWidth, {}, {}, "288,0 px"},
        {"image calibration", halfWidth, {}, XRayPixelSize{0.05, 0.05}, "14,40 мм"},
        {"markup wins over image", halfWidth, XRayPixelSize{0.1, 0.1}, XRayPixelSize{0.05, 0.05}, "28,80 мм"},
        {"diagonal, per-axis sizes", {{0, 0}, {1, 1}}, {}, XRayPixelSize{0.1, 0.2}, "178,74 мм"}, // hypot(57.6, 169.2),
        {"grouped thousands", {{0, 0}, {0, 1}}, {}, XRayPixelSize{2.0, 2.0}, "1\u00A0692,00 мм"},
    };
    for (const auto& c : cases) {
        const auto length = rulerLength(c.ruler, width, height, c.markup, c.image);
        EXPECT_EQ(rulerLengthText(length, ",", "\u00A0"), c.text) << c.what;
    }
}

TEST(XRayMarkupCalibrate, LastRulerReadsTheKnownLengthWithoutCompounding)
{
    XRayMarkup markup;
    // The rectangle comes last, so calibration has to look past marks that are not rulers.
    markup.marks = {{XRayRuler{{0, 0}, {0.5, 0}}}, {halfWidth}, {XRayRectangle{{0, 0}, {1, 1}}}};
    ASSERT_TRUE(markup.calibrate(10.0, width, height, std::nullopt));
    EXPECT_NEAR(rulerLength(halfWidth, width, height, markup.calibratedPixelSize, {}).value, 10.0, 1e-12);
    ASSERT_TRUE(markup.calibrate(20.0, width, height, std::nullopt));
    // The second call replaces the first result: 20 / 288 is about 0.0694 mm per pixel, where the
    // first call gave 10 / 288.
    EXPECT_NEAR(markup.calibratedPixelSize->first, 20.0 / 288.0, 1e-15);
    EXPECT_NEAR(rulerLength(halfWidth, width, height, markup.calibratedPixelSize, {}).value, 20.0, 1e-12);

    // Measured against the image's own size, kept anisotropic.
    ASSERT_TRUE(markup.calibrate(20.0, width, height, XRayPixelSize{0.1, 0.2}));
    // The ruler reads 288 * 0.1 = 28.8 mm, so a single factor of 20 / 28.8 scales both sizes, to
    // about 0.0694 and 0.1389, and their ratio stays 2.
    EXPECT_NEAR(markup.calibratedPixelSize->second / markup.calibratedPixelSize->first, 2.0, 1e-12);

    const XRayMarkup before = markup;
    for (const double bad : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(markup.calibrate(bad, width, height, std::nullopt)) << bad;
    XRayMarkup noRuler{{{XRayCaption{{0.1, 0.1}, "x"}}}, {}};
    EXPECT_FALSE(noRuler.calibrate(10.0, width, height, std::nullopt));
    // Both ends coincide, so there is no measured length to divide the known one by.
    XRayMarkup zeroRuler{{{XRayRuler{{0.3, 0.3}, {0.3, 0.3}}}}, {}};
    EXPECT_FALSE(zeroRuler.calibrate(10.0, width, height, std::nullopt));
    // A refused length must leave both the marks and the earlier calibration as they were.
    EXPECT_EQ(markup, before);
}

TEST(XRayDisplayedPoint, TurnsThenMirror)
{
    const core::Vec2 p{0.2, 0.1};
    struct Case {
        int turns;
        bool mirrored;
        core::Vec2 expected;
    };
    // One turn takes (x, y) to (1 - y, x), and mirroring then replaces x with 1 - x. The order
    // matters: one turn gives (0.9, 0.2) and mirrors to (0.1, 0.2), while mirroring first would
    // end at (0.9, 0.8). Four turns equal none.
    const Case cases[] = {
        {0, false, {0.2, 0.1}}, {1, false, {0.9, 0.2}}, {2, false, {0.8, 0.9}}, {3, false, {0.1, 0.8}},
        {4, false, {0.2, 0.1}}, {0, true, {0.8, 0.1}},  {1, true, {0.1, 0.2}},  {3, true, {0.9, 0.8}},
    };
    for (const auto& c : cases) {
        XRayAdjustments adjustments;
        adjustments.quarterTurns = c.turns;
        adjustments.mirrored = c.mirrored;
        const core::Vec2 shown = displayedPoint(p, adjustments);
        EXPECT_NEAR(shown.x, c.expected.x, 1e-12) << c.turns << c.mirrored;
        EXPECT_NEAR(shown.y, c.expected.y, 1e-12) << c.turns << c.mirrored;
    }
}

TEST(XRayTool, RawValuesInOrder)
{
    const std::vector<std::pair<XRayTool, std::string_view>> tools = {
        {XRayTool::pan, "pan"},         {XRayTool::ruler, "ruler"},       {XRayTool::rectangle, "rectangle"},
        {XRayTool::ellipse, "ellipse"}, {XRayTool::freehand, "freehand"}, {XRayTool::text, "text"}};
    for (const auto& [tool, raw] : tools) {
        EXPECT_EQ(rawValue(tool), raw);
        EXPECT_EQ(toolFromRawValue(raw), tool);
    }
    // Lookup is case-sensitive, and unknown text gives an empty result instead of a default tool.
    EXPECT_EQ(toolFromRawValue("Pan"), std::nullopt);
}

TEST(XRayViewportNavigation, PanStaysWithinTheOverhang)
{
    XRayViewportNavigation navigation{2.0, {}};
    // The limit is half of what the content exceeds the view by: (1000 - 600) / 2 = 200 across.
    // Down, 400 is less than 600, so the offset stays 0.
    navigation.pan({500, -30}, {1000, 400}, {600, 600});
    EXPECT_EQ(navigation.offset, (core::Vec2{200, 0})); // x limited to 200, y has no overhang
    navigation.pan({-50, 10}, {1000, 400}, {600, 600});
    EXPECT_EQ(navigation.offset, (core::Vec2{150, 0}));
    // A NaN delta must not reach the offset, since every later sum would then be NaN too.
    navigation.pan({std::nan(""), 5}, {1000, 400}, {600, 600});
    EXPECT_EQ(navigation.offset, (core::Vec2{150, 0}));
    navigation.pan({0, 0}, {700, 400}, {600, 600}); // content shrank: the offset is pulled back
    EXPECT_EQ(navigation.offset, (core::Vec2{50, 0}));
    EXPECT_EQ((XRayViewportNavigation{{}, {}}), (XRayViewportNavigation{{}, {}}));
    EXPECT_NE((XRayViewportNavigation{1.0, {}}), (XRayViewportNavigation{{}, {}}));
}

} // namespace
} // namespace quor::xray
