// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Accessibility.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <functional>

namespace quor::ui {
namespace {

// Checks two sets of colour names against each other, then the second set's literal values, the
// switch to high contrast, and the parsing of a boolean setting. The contrast mode is shared state
// that outlives a test, so the tests that change it put it back to normal before they end. Pair
// holds functions rather than ready colours, because a dynamic colour has to be read again after
// the mode has changed.
struct Pair {
    const char* name;
    std::function<QColor()> second;
    std::function<QColor()> first;
};

// Every name of the second set is the colour of its counterpart, checked in both
// contrast modes so the dynamic colours are covered too.
TEST(PaletteTest, SecondNamesAreTheSameColours)
{
    const Pair pairs[] = {
        {"textPrimary", QuorPalette::textPrimary, Palette::quorText},
        {"textSoft", QuorPalette::textSoft, Palette::quorTextSecondary},
        {"textSecondary", QuorPalette::textSecondary, Palette::quorTextTertiary},
        {"textTertiary", QuorPalette::textTertiary, Palette::quorTextQuaternary},
        {"statusUnknown", QuorPalette::statusUnknown, Palette::quorNeutral},
        {"accent", QuorPalette::accent, Palette::quorAccent},
        {"onAccent", QuorPalette::onAccent, Palette::quorInkOnAccent},
        {"amber", QuorPalette::amber, Palette::quorWarning},
        {"danger", QuorPalette::danger, Palette::quorDanger},
        {"good", QuorPalette::good, Palette::quorSuccess},
        {"panel", QuorPalette::panel, Palette::quorGlassBase},
        {"scrim", QuorPalette::scrim, Palette::quorScrim},
        {"border", QuorPalette::border, Palette::quorStroke},
        {"hairline", QuorPalette::hairline, Palette::quorDivider},
        {"fieldFill", QuorPalette::fieldFill, Palette::quorFill},
        {"subtleFill", QuorPalette::subtleFill, Palette::quorFillSubtle},
        {"track", QuorPalette::track, Palette::quorTrack},
    };
    // Normal contrast runs first, then high; a name that matches its counterpart in one mode alone
    // still fails.
    for (bool high : {false, true}) {
        Palette::setHighContrast(high);
        for (const auto& pair : pairs)
            EXPECT_EQ(pair.second().rgba(), pair.first().rgba()) << pair.name << " high contrast " << high;
    }
    // Without this, a later test in the same process would read the brightened values, for example
    // 196, 204, 216 where it expects 166, 176, 190.
    Palette::setHighContrast(false);
}

// The values of the second set as that set defines them (sRGB triples and opacities).
TEST(PaletteTest, SecondNamesHaveTheirOwnDefinitions)
{
    EXPECT_EQ(QuorPalette::textPrimary(), QColor(242, 244, 248));
    EXPECT_EQ(QuorPalette::panel(), QColor(13, 16, 23));
    EXPECT_EQ(QuorPalette::onAccent(), QColor(6, 16, 30));
    EXPECT_EQ(QuorPalette::accent(), QColor(79, 156, 255));
    EXPECT_EQ(QuorPalette::amber(), QColor(255, 196, 0));
    EXPECT_EQ(QuorPalette::danger(), QColor(220, 50, 50));
    EXPECT_EQ(QuorPalette::good(), QColor(153, 242, 153));
    EXPECT_EQ(QuorPalette::textSecondary(), QColor(166, 176, 190));
    EXPECT_EQ(QuorPalette::textTertiary(), QColor(125, 135, 148));
    // The tolerance absorbs the rounding of an opacity to a whole step: 0.07 of 255 is 17.85,
    // stored as 18, which reads back as about 0.0706.
    EXPECT_NEAR(QuorPalette::textSoft().alphaF(), 0.8, 0.005);
    // rgb() ignores opacity, so the colour is compared exactly here and the opacity by tolerance
    // on the next line.
    EXPECT_EQ(QuorPalette::scrim().rgb(), QColor(2, 6, 16).rgb());
    EXPECT_NEAR(QuorPalette::scrim().alphaF(), 0.56, 0.005);
    const std::pair<QColor, double> whites[] = {{QuorPalette::border(), 0.12}, {QuorPalette::hairline(), 0.07},
                                                {QuorPalette::fieldFill(), 0.09}, {QuorPalette::subtleFill(), 0.05},
                                                {QuorPalette::track(), 0.16}};
    for (const auto& [colour, alpha] : whites) {
        EXPECT_EQ(colour.rgb(), QColor(255, 255, 255).rgb());
        EXPECT_NEAR(colour.alphaF(), alpha, 0.005);
    }
}

TEST(PaletteTest, HighContrastBrightensOnlyTheDynamicColours)
{
    // The switch is made through Accessibility, not Palette, so this also shows that the setting
    // reaches the palette.
    Accessibility::instance().setIncreasedContrast(true);
    EXPECT_EQ(Palette::quorTextTertiary(), QColor(196, 204, 216));
    EXPECT_EQ(Palette::quorTextQuaternary(), QColor(170, 180, 195));
    // Neutral follows the tertiary text colour in both modes; it is compared with it here and by
    // value after the switch back.
    EXPECT_EQ(Palette::quorNeutral(), Palette::quorTextTertiary());
    EXPECT_EQ(Palette::quorText(), QColor(242, 244, 248));
    Accessibility::instance().setIncreasedContrast(false);
    EXPECT_EQ(Palette::quorTextTertiary(), QColor(166, 176, 190));
    EXPECT_EQ(Palette::quorNeutral(), QColor(166, 176, 190));
    EXPECT_EQ(Palette::quorTextQuaternary(), QColor(125, 135, 148));
}

TEST(PaletteTest, GSettingsBooleansParse)
{
    // The result is an optional: the trailing line break must be ignored, "false" must give a
    // present false, and other text gives no value.
    EXPECT_EQ(parseGSettingsBool(QStringLiteral("true\n")), true);
    EXPECT_EQ(parseGSettingsBool(QStringLiteral("false")), false);
    EXPECT_EQ(parseGSettingsBool(QStringLiteral("No such schema")), std::nullopt);
}

} // namespace
} // namespace quor::ui
