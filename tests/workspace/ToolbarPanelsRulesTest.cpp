// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/AirwayPanelRules.h"
#include "workspace/bars/FiltersPanelRules.h"
#include "workspace/bars/ToothNumberingRules.h"

#include "ToolbarTestState.h"

#include <gtest/gtest.h>

namespace quor::workspace {
namespace {

using test::reliableState;

// These tests check the rules that turn a ToolbarState into what the filter, tooth numbering and
// airway panels show: texts, enabled flags, selections and opacity. No widget is built. Most tests
// start from the shared reliableState(), change a few fields and call the rules again, so the
// steps within a test build on each other. The expected strings are the Russian texts shown to the
// user.
TEST(FiltersPanelRules, HeaderAndReadouts)
{
    // The window is given as level, then width, but is read out width first.
    EXPECT_EQ(FiltersPanelRules::windowReadout({400, 1500}), QStringLiteral("W 1500 · L 400"));
    EXPECT_EQ(FiltersPanelRules::windowReadout({-600, 1500}), QStringLiteral("W 1500 · L -600"));

    auto state = reliableState();
    // A slab of 0 still reads as 1.0 mm, while the projection choice is off; the readout alone
    // does not tell whether a slab is set.
    EXPECT_EQ(FiltersPanelRules::slabReadout(0), QStringLiteral("1.0 мм"));
    EXPECT_FALSE(FiltersPanelRules::projectionEnabled(state));
    state.slabMM = 12.34;
    EXPECT_EQ(FiltersPanelRules::slabReadout(state.slabMM), QStringLiteral("12.3 мм"));
    EXPECT_TRUE(FiltersPanelRules::projectionEnabled(state));

    // No filter is chosen yet, so there is no strength to show or change. Choosing one below
    // brings out the strength already held in the state.
    EXPECT_EQ(FiltersPanelRules::strengthReadout(state), QStringLiteral("—"));
    EXPECT_FALSE(FiltersPanelRules::strengthEnabled(state));
    state.filterMode = 1;
    EXPECT_EQ(FiltersPanelRules::strengthReadout(state), QStringLiteral("50%"));
    EXPECT_TRUE(FiltersPanelRules::strengthEnabled(state));
}

TEST(FiltersPanelRules, ChipsLightWithinOneOfTheirWindow)
{
    const WindowPreset bone{QStringLiteral("Кость"), 400, 1500};
    EXPECT_TRUE(FiltersPanelRules::chipSelected({400, 1500}, bone));
    // Level and width are each 0.9 off and still match. A difference of exactly 1 in either one,
    // as in the next two checks, does not.
    EXPECT_TRUE(FiltersPanelRules::chipSelected({400.9, 1499.1}, bone));
    EXPECT_FALSE(FiltersPanelRules::chipSelected({401, 1500}, bone));
    EXPECT_FALSE(FiltersPanelRules::chipSelected({400, 1501}, bone));

    // The volume's own window equal to the bone preset lights both chips.
    auto state = reliableState();
    state.suggestedWindow = {400, 1500};
    const auto presets = FiltersPanelRules::presets(state);
    ASSERT_EQ(presets.size(), 4u);
    // Counts instead of stopping at the first match, since chips are judged one by one and more
    // than one may be lit.
    int lit = 0;
    for (const auto& preset : presets)
        lit += FiltersPanelRules::chipSelected({400, 1500}, preset) ? 1 : 0;
    EXPECT_EQ(lit, 2);
}

TEST(FiltersPanelRules, FourthChipReadsFromFileOnlyForAnExactFileWindow)
{
    auto state = reliableState();
    state.suggestedWindow = {300, 2000};
    EXPECT_EQ(FiltersPanelRules::fourthChipLabel(state), QStringLiteral("Авто"));
    state.fileWindow = ToolbarState::Window{300, 2000};
    EXPECT_EQ(FiltersPanelRules::fourthChipLabel(state), QStringLiteral("Из файла"));
    // Half a unit of width is enough to lose the file label, though chipSelected() would still
    // treat the two windows as the same.
    state.fileWindow = ToolbarState::Window{300, 2000.5};
    EXPECT_EQ(FiltersPanelRules::fourthChipLabel(state), QStringLiteral("Авто"));
    // The fourth chip takes its values from the suggested window, so its width is 2000 and not the
    // 2000.5 of the file. The file window affects its label only.
    const auto fourth = FiltersPanelRules::presets(state).back();
    EXPECT_EQ(fourth.level, 300);
    EXPECT_EQ(fourth.width, 2000);
}

TEST(ToothNumberingRules, RenumberWarningCountsUserEdits)
{
    // With no edits to lose there is nothing to warn about.
    EXPECT_EQ(numberingRenumberWarning(0), std::nullopt);
    auto state = reliableState();
    EXPECT_EQ(ToothNumberingRules::numberButtonTitle(state), QStringLiteral("Пронумеровать зубы"));

    state.toothLabels = test::labels({11, 12, 21});
    // Labels that exist already change the button from numbering to numbering again, even when
    // none was edited by hand.
    EXPECT_EQ(ToothNumberingRules::numberButtonTitle(state), QStringLiteral("Пронумеровать заново"));
    EXPECT_EQ(ToothNumberingRules::userEditCount(state), 0);
    for (const int fdi : {31, 32, 33})
        state.toothLabels.push_back(test::label(fdi, teeth::FindingSource::user));
    // A heuristic label is not the user's work, so the count stays at 3.
    state.toothLabels.push_back(test::label(34, teeth::FindingSource::heuristic));
    const int edits = ToothNumberingRules::userEditCount(state);
    EXPECT_EQ(edits, 3);
    EXPECT_EQ(numberingRenumberWarning(edits),
              QStringLiteral("Повторная нумерация заменит ваши правки номеров (3) номерами AI."));
}

TEST(ToothNumberingRules, NavigatorCountsFoundNumbersAndDimsMissingCells)
{
    auto state = reliableState();
    for (const auto& row : toothNavigatorRows) {
        for (const int fdi : row) {
            // Leaves out the last tooth of each quadrant: 32 - 4 = 28 labels.
            if (fdi % 10 != 8)
                state.toothLabels.push_back(test::label(fdi));
        }
    }
    auto found = ToothNumberingRules::foundNumbers(state);
    EXPECT_EQ(ToothNumberingRules::countText(found), QStringLiteral("Размечено 28 из 32"));

    // 18 is one of the four left out, so its cell is dimmed and the spoken name says that it is
    // not marked.
    const auto missing = ToothNumberingRules::cell(18, found, std::nullopt);
    EXPECT_FALSE(missing.found);
    EXPECT_DOUBLE_EQ(missing.opacity, 0.38);
    EXPECT_EQ(missing.accessibleName, QStringLiteral("Зуб 18, не размечен"));
    // The last argument is the selected number. Being found and being selected are separate: 37
    // below is found as well but not selected.
    const auto present = ToothNumberingRules::cell(36, found, 36);
    EXPECT_TRUE(present.found);
    EXPECT_TRUE(present.selected);
    EXPECT_EQ(present.accessibleName, QStringLiteral("Зуб 36"));
    EXPECT_FALSE(ToothNumberingRules::cell(37, found, 36).selected);

    // A deciduous tooth has no cell but counts.
    state.toothLabels.push_back(test::label(55));
    // `found` was worked out from the labels as they were, so it has to be taken again. The total
    // stays 32 although 55 is not among the 32 cells.
    found = ToothNumberingRules::foundNumbers(state);
    EXPECT_EQ(ToothNumberingRules::countText(found), QStringLiteral("Размечено 29 из 32"));
}

TEST(ToothNumberingRules, PickCentresOnTheToothOnlyInNotesMode)
{
    auto state = reliableState();
    state.toothLabels = test::labels({36});
    // The tooth has a label, so it is the mode alone that holds the pick back here.
    EXPECT_FALSE(ToothNumberingRules::pickGoesToTooth(state, 36));
    state.notesMode = true;
    EXPECT_TRUE(ToothNumberingRules::pickGoesToTooth(state, 36));
    // With the mode on, the label decides: 46 has none, so there is no place to go to.
    EXPECT_FALSE(ToothNumberingRules::pickGoesToTooth(state, 46));
    EXPECT_TRUE(ToothNumberingRules::badgesShown(state));
}

// A running measurement comes before any stored outcome, and the kind of outcome then decides
// text, icon and tooltip. The test walks one state through these cases in turn.
TEST(AirwayPanelRules, ReadingForEachState)
{
    auto state = reliableState();
    state.airwayShown = true;
    EXPECT_EQ(AirwayPanelRules::reading(state), std::nullopt) << "no run and no outcome: the close button alone";

    // A plain profile of 40 bins, each 1 mm and 100 mm2, with the airway between bins 5 and 30 and
    // no edge bin set.
    anatomy::AirwayAnalysis::Profile profile;
    profile.areaMM2.assign(40, 100.0);
    profile.binMM = 1.0;
    profile.top = 30;
    profile.bottom = 5;
    // Not const, so that the test can change the outcome later through `measured` while the state
    // holds the same object.
    auto measured = std::make_shared<anatomy::AirwayAnalysis::Outcome>(
        anatomy::AirwayAnalysis::Outcome{anatomy::AirwayAnalysis::Outcome::Kind::measured, profile});
    state.airway = measured;
    state.airwayLegend = "Объём 12.3 см³";
    auto reading = AirwayPanelRules::reading(state);
    ASSERT_TRUE(reading);
    EXPECT_TRUE(reading->lungsIcon);
    EXPECT_EQ(reading->text, QStringLiteral("Объём 12.3 см³"));
    EXPECT_EQ(reading->tooltip, AirwayPanelRules::measuredTooltip(false));
    EXPECT_FALSE(reading->tooltip.contains(QStringLiteral("Низ глотки")));

    // The outcome holds its own copy of the profile, so the edge bin is set through `measured`.
    // The local `profile` stays without one and is used again for the cut case below.
    measured->profile->lowestEdgeBin = 6;
    reading = AirwayPanelRules::reading(state);
    EXPECT_TRUE(reading->tooltip.contains(QStringLiteral("неполный. Это замер")));

    state.airwayRunning = true;
    reading = AirwayPanelRules::reading(state);
    EXPECT_EQ(reading->text, QStringLiteral("Дых. пути: считаю…")) << "a run hides the outcome still held";
    EXPECT_TRUE(reading->tooltip.isEmpty());

    // The flag has to go first, or the running text would hide the new outcome as well.
    state.airwayRunning = false;
    state.airway = std::make_shared<const anatomy::AirwayAnalysis::Outcome>(
        anatomy::AirwayAnalysis::Outcome{anatomy::AirwayAnalysis::Outcome::Kind::cutByField, profile});
    // The legend from the measured case is still in the state, but a cut airway does not show it:
    // a volume that is missing a part must not read as a measurement.
    reading = AirwayPanelRules::reading(state);
    EXPECT_FALSE(reading->lungsIcon);
    EXPECT_EQ(reading->status, ui::QuorStatus::unknown);
    EXPECT_EQ(reading->text, QStringLiteral("Глотка обрезана краем снимка"));

    // This kind comes without a profile, so its reading has to be formed from the kind alone.
    state.airway = std::make_shared<const anatomy::AirwayAnalysis::Outcome>(
        anatomy::AirwayAnalysis::Outcome{anatomy::AirwayAnalysis::Outcome::Kind::notAxial, std::nullopt});
    EXPECT_EQ(AirwayPanelRules::reading(state)->text, QStringLiteral("Срезы снимка не поперечные"));
}

} // namespace
} // namespace quor::workspace
