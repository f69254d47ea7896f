// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/ImplantBarRules.h"
#include "workspace/bars/ImplantCustomSizeField.h"
#include "workspace/bars/ImplantRemarks.h"
#include "workspace/bars/NerveCanalBarRules.h"

#include "ToolbarTestState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::workspace {
namespace {

using planning::ImplantSafetyState;
using test::implantWith;
using test::reliableState;

// A number outside the range is pulled to the nearer limit, while text that is not exactly one
// finite number gives no value at all.
TEST(ImplantCustomSizeField, ParsesInTheCLocaleAndClamps)
{
    const ImplantCustomSizeField::Range diameter{2.0, 10.0};
    const ImplantCustomSizeField::Range length{4.0, 20.0};
    struct Case {
        const char* text;
        ImplantCustomSizeField::Range range;
        std::optional<double> expected;
    };
    // Either decimal separator is accepted, but only one of them: "4.5.1" and "4,5,1" both fail.
    // Spaces and tabs around the number are dropped, whereas a leading newline or a space inside
    // the number rejects the text. "inf" must give nothing rather than be clamped to 10.0, and
    // "-3" for a length must give 4.0 rather than fail.
    const Case cases[] = {
        {"4.5", diameter, 4.5},
        {"4,5", diameter, 4.5},
        {" 5\t", diameter, 5.0},
        {"3.7", diameter, 3.7},
        {"1", diameter, 2.0},
        {"25", length, 20.0},
        {"-3", length, 4.0},
        {"1e1", length, 10.0},
        {"", diameter, std::nullopt},
        {"   ", diameter, std::nullopt},
        {"abc", diameter, std::nullopt},
        {"4.5мм", diameter, std::nullopt},
        {"4.5.1", diameter, std::nullopt},
        {"4,5,1", diameter, std::nullopt},
        {"nan", diameter, std::nullopt},
        {"inf", diameter, std::nullopt},
        {"4 5", diameter, std::nullopt},
        {"\n4", diameter, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = ImplantCustomSizeField::parse(QString::fromUtf8(c.text), c.range);
        // The fatal check ends the whole test on a mismatch, so inside the branch below both
        // optionals are known to hold a value before they are dereferenced.
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.expected);
        }
    }
    // The caption writes both limits with one decimal, even though they are whole numbers.
    EXPECT_EQ(ImplantCustomSizeField::caption(QStringLiteral("Свой диаметр"), diameter),
              QStringLiteral("Свой диаметр · 2.0–10.0 мм"));
}

TEST(ImplantCustomSizeField, ApplyClosesTheMenuThenHandsTheValueOnOnlyForANumber)
{
    // Both callbacks write to this one list, so their relative order can be checked as well as
    // whether they ran. It is declared before the field because the callbacks hold it by
    // reference.
    std::vector<std::string> events;
    ImplantCustomSizeField field(QStringLiteral("Своя длина"), {4.0, 20.0},
                                 [&](double v) { events.push_back("apply " + std::to_string(static_cast<int>(v))); },
                                 QStringLiteral("10.0"));
    field.setDismissMenu([&] { events.push_back("dismiss"); });
    field.setText(QStringLiteral("длинный"));
    // Unreadable text must trigger neither callback, so the menu is not dismissed and the user can
    // correct the entry.
    EXPECT_FALSE(field.apply());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(field.text(), QStringLiteral("длинный")) << "the text stays as typed";

    field.setText(QStringLiteral("25"));
    EXPECT_TRUE(field.apply());
    // The typed 25 reaches the callback as 20, the upper limit of the field's range, and the
    // dismissal comes first.
    EXPECT_EQ(events, (std::vector<std::string>{"dismiss", "apply 20"}));
}

TEST(ImplantBarRules, TitlesPresetsAndButtons)
{
    // The first expectations rest on the fixture's starting values: diameter 4.0, length 10, and
    // no implants.
    auto state = reliableState();
    EXPECT_EQ(ImplantBarRules::diameterTitle(state), QStringLiteral("Ø 4.0"));
    // A whole length drops its decimals, while a whole diameter keeps one, as in "Ø 4.0".
    EXPECT_EQ(ImplantBarRules::lengthTitle(state), QStringLiteral("L 10"));
    EXPECT_TRUE(ImplantBarRules::presetSelected(state.implantDiameter, 4.0));
    EXPECT_EQ(ImplantBarRules::diameterItem(3.5), QStringLiteral("3.5 мм"));
    EXPECT_EQ(ImplantBarRules::lengthItem(12), QStringLiteral("12 мм"));

    state.implantDiameter = 3.7;
    EXPECT_EQ(ImplantBarRules::diameterTitle(state), QStringLiteral("Ø 3.7"));
    // A custom size keeps its decimals: a 12.5 mm implant is not the 12 mm preset.
    state.implantLength = 12.5;
    EXPECT_EQ(ImplantBarRules::lengthTitle(state), QStringLiteral("L 12.5"));
    state.implantLength = 11.5;
    EXPECT_EQ(ImplantBarRules::lengthTitle(state), QStringLiteral("L 11.5"));
    // Two decimals must survive: rounding to one would make the title name a different size.
    state.implantDiameter = 3.75;
    EXPECT_EQ(ImplantBarRules::diameterTitle(state), QStringLiteral("Ø 3.75"));
    // The size goes back to 3.7, which lies between presets, so no menu item may appear selected,
    // not even the nearest one.
    state.implantDiameter = 3.7;
    for (const double preset : ImplantBarRules::kDiameterPresets)
        EXPECT_FALSE(ImplantBarRules::presetSelected(state.implantDiameter, preset));

    EXPECT_FALSE(ImplantBarRules::flipEnabled(state));
    EXPECT_FALSE(ImplantBarRules::deleteAllEnabled(state));
    EXPECT_FALSE(ImplantBarRules::exportEnabled(state));
    EXPECT_EQ(ImplantBarRules::countText(state), QStringLiteral("0 шт."));
    // The list and the selection are filled together, so the checks below describe a state that
    // has both.
    state.implants = {implantWith(ImplantSafetyState::safe()), implantWith(ImplantSafetyState::safe())};
    state.selectedImplantID = state.implants[0].id;
    EXPECT_TRUE(ImplantBarRules::flipEnabled(state));
    EXPECT_TRUE(ImplantBarRules::deleteAllEnabled(state));
    EXPECT_EQ(ImplantBarRules::countText(state), QStringLiteral("2 шт."));
}

TEST(NerveCanalBarRules, TextsFollowTheCurrentSidesFirstCanal)
{
    auto state = reliableState();
    EXPECT_EQ(NerveCanalBarRules::undoPointTooltip(state), QStringLiteral("Удалить последнюю точку (Правый)"));
    EXPECT_EQ(NerveCanalBarRules::deleteTooltip(state), QStringLiteral("Удалить разметку (Правый). Вернуть — Ctrl+Z"));
    EXPECT_EQ(NerveCanalBarRules::sideHelp(planning::NerveCanal::Side::left), QStringLiteral("Сторона канала: левый"));
    // With no canal on the current side there is no count at all, rather than a text saying zero.
    EXPECT_EQ(NerveCanalBarRules::pointCountText(state), std::nullopt);
    EXPECT_EQ(NerveCanalBarRules::valueText(NerveCanalBarRules::tubeDiameter(state)), QStringLiteral("3.0"));

    // The three point counts differ so that a wrong choice shows. The left canal stands first in
    // the list, so ignoring the side would give 5 instead of 3, and taking the last right canal or
    // adding both would give 7 or 10.
    planning::NerveCanal left;
    left.side = planning::NerveCanal::Side::left;
    left.pointsMM.resize(5);
    planning::NerveCanal first;
    first.side = planning::NerveCanal::Side::right;
    first.pointsMM.resize(3);
    planning::NerveCanal second = first;
    second.pointsMM.resize(7);
    state.nerveCanals = {left, first, second};
    EXPECT_EQ(NerveCanalBarRules::pointCountText(state), QStringLiteral("3 точ."));
    // Only the current side changes here; the same list now has to yield the left canal's 5
    // points.
    state.nerveSide = planning::NerveCanal::Side::left;
    EXPECT_EQ(NerveCanalBarRules::pointCountText(state), QStringLiteral("5 точ."));
}

TEST(ImplantRemarks, ClosestCanalReadingPicksTheSmallestClearanceFirstInList)
{
    auto state = reliableState();
    EXPECT_EQ(ImplantRemarks::canalDistanceRemark(state), std::nullopt) << "no implants, no remark";

    state.implants = {implantWith(ImplantSafetyState::safe())};
    // A safe implant produces no remark, so a remark appears only once an unchecked one joins it.
    EXPECT_EQ(ImplantRemarks::canalDistanceRemark(state), std::nullopt);
    state.implants.push_back(implantWith(ImplantSafetyState::unchecked()));
    auto remark = ImplantRemarks::canalDistanceRemark(state);
    ASSERT_TRUE(remark);
    EXPECT_EQ(remark->text, QStringLiteral("Не проверено: канал не размечен"));
    EXPECT_EQ(remark->status, ui::QuorStatus::unknown);
    EXPECT_FALSE(remark->implantID) << "the unchecked reading is not clickable";

    // The smallest clearance is in the middle and an unchecked implant comes last, so neither list
    // position nor the missing reading may decide: 0.4 wins over 1.5.
    state.implants = {implantWith(ImplantSafetyState::warning(1.5)), implantWith(ImplantSafetyState::danger(0.4)),
                      implantWith(ImplantSafetyState::unchecked())};
    remark = ImplantRemarks::canalDistanceRemark(state);
    ASSERT_TRUE(remark);
    EXPECT_EQ(remark->status, ui::QuorStatus::danger);
    EXPECT_EQ(remark->implantID, state.implants[1].id);
    EXPECT_EQ(remark->text, QStringLiteral("Очень близко: до канала 0.4 мм"));

    state.implants = {implantWith(ImplantSafetyState::warning(1.2)), implantWith(ImplantSafetyState::warning(1.2))};
    // Addresses are compared, so the result must point into the state's own list, and on equal
    // clearances the earlier implant wins. Such a pointer is valid only while that list is not
    // reallocated.
    EXPECT_EQ(ImplantRemarks::closestCanalImplant(state)->implant, &state.implants[0]);
    EXPECT_EQ(ImplantRemarks::canalDistanceRemark(state)->status, ui::QuorStatus::warn);

    // A negative clearance is a depth inside the canal, shown without its sign. The double nearest
    // 0.35 lies slightly below it, so plain one-decimal formatting of the exact value would print
    // 0.3; the expected text is 0.4.
    state.implants = {implantWith(ImplantSafetyState::danger(-0.35))};
    EXPECT_EQ(ImplantRemarks::canalDistanceRemark(state)->text, QStringLiteral("Заходит в канал на 0.4 мм"));
}

TEST(ImplantRemarks, SurroundingsRemarkTakesTheFirstMostSevereSite)
{
    auto state = reliableState();
    // All three are clear of the canal, so any remark here can come only from the site analyses,
    // which are looked up by implant id.
    state.implants = {implantWith(ImplantSafetyState::safe()), implantWith(ImplantSafetyState::safe()),
                      implantWith(ImplantSafetyState::safe())};
    planning::ImplantSiteAnalysis calm;
    state.implantSiteAnalysis[state.implants[0].id] = calm;
    EXPECT_EQ(ImplantRemarks::surroundingsRemark(state), std::nullopt) << "severity 0 everywhere";

    planning::ImplantSiteAnalysis caution;
    caution.severity = 1;
    state.implantSiteAnalysis[state.implants[1].id] = caution;
    auto remark = ImplantRemarks::surroundingsRemark(state);
    ASSERT_TRUE(remark);
    // This analysis has a severity but no warnings, so a general sentence stands in for the text
    // and the tooltip stays empty.
    EXPECT_EQ(remark->text, QStringLiteral("Окружение модели: есть замечания"));
    EXPECT_EQ(remark->status, ui::QuorStatus::warn);
    EXPECT_EQ(remark->tooltip, QString());

    planning::ImplantSiteAnalysis serious;
    serious.severity = 2;
    serious.warnings = {"Тонкая стенка кости: 0.4 мм", "Верхушка в воздухе"};
    // Severity 2 on the third implant must displace the severity 1 found earlier in the list. Its
    // first warning becomes the text, and the tooltip joins both.
    state.implantSiteAnalysis[state.implants[2].id] = serious;
    remark = ImplantRemarks::surroundingsRemark(state);
    ASSERT_TRUE(remark);
    EXPECT_EQ(remark->implantID, state.implants[2].id);
    EXPECT_EQ(remark->status, ui::QuorStatus::danger);
    EXPECT_EQ(remark->text, QStringLiteral("Тонкая стенка кости: 0.4 мм"));
    const QString joined = QStringLiteral("Тонкая стенка кости: 0.4 мм · Верхушка в воздухе");
    EXPECT_FALSE(remark->ai);
    EXPECT_EQ(remark->tooltip, joined);

    // The same finding read from the segmentation asks the user to check the image.
    state.implantSiteAnalysis[state.implants[2].id].boneByModel = true;
    // The remark is computed again because the earlier one does not follow changes in the state.
    // The flag adds a sentence after the joined warnings instead of replacing them.
    remark = ImplantRemarks::surroundingsRemark(state);
    EXPECT_TRUE(remark->ai);
    EXPECT_EQ(remark->tooltip, joined + QStringLiteral(". Сверьте со снимком"));
}

} // namespace
} // namespace quor::workspace
