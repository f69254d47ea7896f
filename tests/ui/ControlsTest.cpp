// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Palette.h"
#include "ui/QuorControl.h"
#include "ui/QuorCloseButton.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorLinkButton.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorStatus.h"
#include "ui/QuorToolButton.h"

#include <QtGui/QAccessible>

#include <gtest/gtest.h>

namespace quor::ui {
namespace {

// Checks how the Quor controls look, measure and report themselves, without putting one on screen.
// Most tests pass state flags to a look function and compare the returned colours and opacity with
// Palette; the rest build a widget, change its state and read its size hint, icon kind or
// accessible state. Expected colours come from Palette when a test runs, so they follow its
// high-contrast switch, which is shared state that the status test must put back. Widths that
// depend on text are compared with one another, because the font decides the exact numbers.
const QColor clear = Qt::transparent;

QuorToolButton::Options tool(QString icon, QString label, double minWidth, bool ai)
{
    QuorToolButton::Options options;
    options.icon = std::move(icon);
    options.label = std::move(label);
    options.minWidth = minWidth;
    options.ai = ai;
    return options;
}

TEST(ColourMixTest, EndsAndSpringOvershoot)
{
    const QColor a = QColor::fromRgbF(0.2F, 0.4F, 0.9F, 0.5F);
    const QColor b = QColor::fromRgbF(1.0F, 0.0F, 0.1F, 1.0F);
    // Compared through rgba(), in 8-bit channels, because QColor's own equality also looks at the
    // colour spec and at 16-bit channels, where float rounding would show.
    EXPECT_EQ(mix(a, b, 0).rgba(), a.rgba());
    EXPECT_EQ(mix(a, b, 1).rgba(), b.rgba());
    // Past the ends (a spring's overshoot) the colour stays valid, clamped channel by channel.
    const QColor over = mix(a, b, 1.2);
    // QColor::fromRgbF returns an invalid colour for an alpha outside 0 to 1, and here alpha would
    // reach 0.5 + 0.5 * 1.2 = 1.1. The assertion stops the test before channels of an invalid
    // colour are read.
    ASSERT_TRUE(over.isValid());
    // Unclamped, a linear mix would give red 0.2 + 0.8 * 1.2 = 1.16 and green 0.4 - 0.4 * 1.2 =
    // -0.08, so one channel meets the upper limit and the other the lower.
    EXPECT_FLOAT_EQ(over.redF(), 1.0F);
    EXPECT_FLOAT_EQ(over.greenF(), 0.0F);
    EXPECT_FLOAT_EQ(over.alphaF(), 1.0F);
    const QColor under = mix(a, b, -0.3);
    ASSERT_TRUE(under.isValid());
    // The same limit from the other end: blue would be 0.9 + 0.8 * 0.3 = 1.14.
    EXPECT_FLOAT_EQ(under.blueF(), 1.0F);
}

TEST(ToolButtonTest, LookRules)
{
    // Active or busy keeps a disabled button opaque; hover fills only when enabled.
    struct Case {
        bool active, enabled, busy;
        double hover;
        QColor fill;
        double opacity;
    };
    const Case cases[] = {
        {false, true, false, 0, Palette::white(0), 1},
        {false, true, false, 1, Palette::white(0.06), 1},
        {false, false, false, 1, Palette::white(0), 0.38},
        {true, false, false, 0, Palette::withOpacity(Palette::quorAccent(), 0.26), 1},
        {false, false, true, 0, Palette::white(0), 1},
    };
    for (const auto& c : cases) {
        const auto look = toolButtonLook(c.active, c.enabled, c.busy, c.hover);
        EXPECT_EQ(look.fill.rgba(), c.fill.rgba());
        EXPECT_DOUBLE_EQ(look.opacity, c.opacity);
        // The foreground depends on active alone. The disabled row still expects the plain
        // secondary colour, because its dimming is carried by the opacity.
        EXPECT_EQ(look.foreground, c.active ? Palette::quorAccent() : Palette::quorTextSecondary());
    }
}

TEST(ToolButtonTest, IconChoiceBadgeAndSize)
{
    // With no icon the AI mark takes the icon's place, so a badge would show it twice. The badge
    // needs the AI flag, an icon and a label together; the next two buttons test the icon with and
    // without a label.
    QuorToolButton aiOnly(tool({}, QStringLiteral("Авторазметка"), 30, true));
    EXPECT_EQ(aiOnly.iconKind(), ToolButtonIcon::aiText);
    EXPECT_FALSE(aiOnly.showsBadge());

    QuorToolButton withIcon(tool(QStringLiteral("ruler"), QStringLiteral("Линейка"), 30, true));
    EXPECT_EQ(withIcon.iconKind(), ToolButtonIcon::symbol);
    EXPECT_TRUE(withIcon.showsBadge());

    QuorToolButton iconOnly(tool(QStringLiteral("ruler"), {}, 40, true));
    EXPECT_FALSE(iconOnly.showsBadge());
    // Icon-only: no side padding, exactly the larger of minWidth and the content.
    EXPECT_EQ(iconOnly.sizeHint(), QSize(40, 30));

    // minWidth is 10, below the 16 of the spinner square, so the width checked at the end can only
    // come from the content: max(10, 16) = 16.
    QuorToolButton empty(tool({}, {}, 10, false));
    EXPECT_EQ(empty.iconKind(), ToolButtonIcon::none);
    // Busy is set after construction, so the icon kind and the size hint must follow the current
    // state and not one stored at creation.
    empty.setBusy(true);
    EXPECT_EQ(empty.iconKind(), ToolButtonIcon::busySpace);
    EXPECT_EQ(empty.sizeHint().width(), 16); // the reserved square for the spinner
}

TEST(IconButtonTest, LookRules)
{
    struct Case {
        bool active, danger, amber, enabled;
        double hover;
        QColor foreground, fill, border;
        double opacity;
    };
    const QColor accentBorder = Palette::withOpacity(Palette::quorAccent(), 0.55);
    const Case cases[] = {
        {false, false, false, true, 0, Palette::quorTextSecondary(), Palette::white(0), clear, 1},
        {false, true, false, true, 0, Palette::quorDanger(), Palette::white(0), clear, 1},
        {false, true, false, true, 1, Palette::quorDanger(), Palette::white(0.06), clear, 1},
        // Amber wins over active for icon and fill; the accent border stays.
        {true, false, true, true, 0, Palette::quorWarning(), Palette::withOpacity(Palette::quorWarning(), 0.2),
         accentBorder, 1},
        {true, false, false, false, 0, Palette::quorAccent(), Palette::withOpacity(Palette::quorAccent(), 0.26),
         accentBorder, 1},
        {false, false, false, false, 1, Palette::quorTextSecondary(), Palette::white(0), clear, 0.38},
    };
    for (const auto& c : cases) {
        const auto look = iconButtonLook(c.active, c.danger, c.amber, c.enabled, c.hover);
        EXPECT_EQ(look.foreground.rgba(), c.foreground.rgba());
        EXPECT_EQ(look.fill.rgba(), c.fill.rgba());
        // All four channels take part, even at zero alpha. Qt::transparent is black with alpha 0,
        // so an inactive border must be exactly that; a white of zero alpha would look the same
        // and still fail.
        EXPECT_EQ(look.border.rgba(), c.border.rgba());
        EXPECT_DOUBLE_EQ(look.opacity, c.opacity);
    }
}

TEST(IconButtonTest, AssistiveTechnologySeesAButtonSelectedWhileActiveThatPressesOnlyWhenEnabled)
{
    QuorIconButton button(QStringLiteral("ruler"));
    button.setAccessibleName(QStringLiteral("Линейка"));
    int clicks = 0;
    QObject::connect(&button, &QuorIconButton::clicked, [&] { ++clicks; });
    // Qt owns the interface, so the test must not delete it. The same pointer is queried after
    // every change below, which requires it to report the button's live state.
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->role(), QAccessible::Button);
    EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("Линейка"));
    EXPECT_FALSE(a11y->state().selected);
    button.setActive(true);
    EXPECT_TRUE(a11y->state().selected);
    ASSERT_NE(a11y->actionInterface(), nullptr);
    // No event loop runs here, so the click has to be emitted before doAction returns.
    a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
    button.setEnabled(false);
    a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
}

TEST(PanelLinkCloseTest, LookRules)
{
    // The first flag selects the accent fill with its matching ink. The opacity checks show the
    // other two working together: with the second false the button fades to 0.45, unless the third
    // is true, which keeps it at 1.
    EXPECT_EQ(panelButtonLook(true, true, false).fill, Palette::quorAccent());
    EXPECT_EQ(panelButtonLook(true, true, false).foreground, Palette::quorInkOnAccent());
    EXPECT_EQ(panelButtonLook(false, true, false).fill.rgba(), Palette::quorFillSubtle().rgba());
    EXPECT_DOUBLE_EQ(panelButtonLook(false, false, true).opacity, 1);
    EXPECT_DOUBLE_EQ(panelButtonLook(false, false, false).opacity, 0.45);

    EXPECT_TRUE(linkButtonLook(false, true, false, true).underline);
    EXPECT_FALSE(linkButtonLook(false, false, false, true).underline); // disabled never underlines
    EXPECT_DOUBLE_EQ(linkButtonLook(false, false, true, false).opacity, 1);
    EXPECT_DOUBLE_EQ(linkButtonLook(false, false, false, false).opacity, 0.45);
    EXPECT_EQ(linkButtonLook(true, true, false, true).colour, Palette::quorTextTertiary());
    EXPECT_EQ(linkButtonLook(false, true, false, false).colour, Palette::quorAccent());

    EXPECT_EQ(QuorCloseButton::discColour(true, 1).rgba(), Palette::quorFill().rgba());
    EXPECT_EQ(QuorCloseButton::discColour(false, 1).rgba(), Palette::quorFillSubtle().rgba());
    QuorCloseButton close(QStringLiteral("Закрыть"));
    // The size is read without a layout or a show, so the constructor itself must set it.
    EXPECT_EQ(close.size(), QSize(30, 30)); // the hit square is larger than the 24 pt disc
    EXPECT_EQ(close.accessibleName(), QStringLiteral("Закрыть"));
}

TEST(PanelButtonTest, AIMarkWidensOnlyWithIcon)
{
    // The buttons form two pairs with equal text, plain with aiText and icon with aiIcon, so the
    // AI flag is the only difference within a pair. The flag widens both, and the one with an icon
    // by more than 20.
    QuorPanelButton plain(QStringLiteral("Построить"));
    QuorPanelButton aiText(QStringLiteral("Построить"));
    aiText.setAI(true);
    QuorPanelButton aiIcon(QStringLiteral("Построить"), QStringLiteral("wand.and.stars"));
    QuorPanelButton icon(QStringLiteral("Построить"), QStringLiteral("wand.and.stars"));
    aiIcon.setAI(true);
    EXPECT_GT(aiText.sizeHint().width(), plain.sizeHint().width());
    EXPECT_GT(aiIcon.sizeHint().width(), icon.sizeHint().width() + 20); // the badge
    EXPECT_EQ(plain.sizeHint().height(), 30);
}

TEST(StatusTest, ColoursLabelsAndReadouts)
{
    EXPECT_EQ(statusColour(QuorStatus::good), Palette::quorSuccess());
    EXPECT_EQ(statusColour(QuorStatus::warn), Palette::quorWarning());
    EXPECT_EQ(statusColour(QuorStatus::danger), Palette::quorDanger());
    // This switch outlives the test. The check inside must stay an EXPECT: a failing ASSERT would
    // return at once and leave high contrast on for the tests that follow.
    Palette::setHighContrast(true);
    EXPECT_EQ(statusColour(QuorStatus::unknown), QColor(196, 204, 216));
    Palette::setHighContrast(false);

    QuorSectionLabel label(QStringLiteral("толщина среза, 1 мм"));
    // Upper-casing must cover Cyrillic letters and leave digits and the comma alone.
    EXPECT_EQ(label.shownText(), QStringLiteral("ТОЛЩИНА СРЕЗА, 1 ММ"));
    EXPECT_EQ(label.colour(), Palette::quorTextQuaternary());
    EXPECT_EQ(QuorSectionLabel(QStringLiteral("x"), true).colour().rgba(), Palette::quorTextSecondary().rgba());

    // The result is markup, so the angle brackets pin what stands next to the unit: the degree
    // sign follows the number directly, while a unit in letters gets a space before it.
    EXPECT_TRUE(readoutText(QStringLiteral("12"), QStringLiteral("°"), 13).contains(QStringLiteral(">°<")));
    EXPECT_TRUE(readoutText(QStringLiteral("4.2"), QStringLiteral("мм"), 13).contains(QStringLiteral("> мм<")));
    // The unit size is no fixed step from the size passed in: 10 gives 11px, one larger, and 16
    // gives 15px, one smaller.
    EXPECT_TRUE(readoutText(QStringLiteral("4.2"), QStringLiteral("мм"), 10).contains(QStringLiteral("font-size:11px")));
    EXPECT_TRUE(readoutText(QStringLiteral("4.2"), QStringLiteral("мм"), 16).contains(QStringLiteral("font-size:15px")));
}

TEST(StatusTest, ReadingWidensInsteadOfTruncating)
{
    QuorReading shortReading(QuorStatus::good, QStringLiteral("2 мм"));
    QuorReading longReading(QuorStatus::good, QStringLiteral("До канала 12.4 мм, до корня 3.1 мм"));
    QuorReading withBadge(QuorStatus::good, QStringLiteral("2 мм"), true);
    EXPECT_EQ(longReading.sizeHint().height(), 24);
    EXPECT_GT(longReading.sizeHint().width(), shortReading.sizeHint().width() + 100);
    EXPECT_GT(withBadge.sizeHint().width(), shortReading.sizeHint().width() + 20);
    // With a Fixed policy a layout may not shrink the reading below its size hint, so the hint has
    // to be wide enough for the whole text.
    EXPECT_EQ(longReading.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

} // namespace
} // namespace quor::ui
