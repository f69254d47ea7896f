// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/MPRToolbarRules.h"
#include "workspace/bars/MoreMenuRules.h"
#include "workspace/bars/ToolbarHost.h"

#include "ToolbarTestState.h"

#include <gtest/gtest.h>

namespace quor::workspace {
namespace {

using planning::MeasurementTool;
using test::reliableState;

// Measuring needs a volume, reliable pixel spacing and reliable slice geometry together. The first
// three rows each take away one of the three, so a rule that forgets a condition fails on the row
// named after it; only the last row keeps them all.
TEST(MPRToolbarRules, ToolButtonsNeedAVolumeWithReliableGeometry)
{
    struct Case {
        const char* name;
        bool hasVolume;
        bool pixelSpacing;
        bool sliceGeometry;
        bool measuring;
    };
    const Case cases[] = {
        {"no volume", false, true, true, false},
        {"unreliable pixel spacing", true, false, true, false},
        {"unreliable slice geometry", true, true, false, false},
        {"reliable", true, true, true, true},
    };
    for (const auto& c : cases) {
        // The rows run through the same expectations, so without the trace a failure would not
        // tell which row broke.
        SCOPED_TRACE(c.name);
        ToolbarState state;
        state.hasVolume = c.hasVolume;
        state.reliablePixelSpacing = c.pixelSpacing;
        state.reliableSliceGeometry = c.sliceGeometry;
        // Pan is checked in every row, including the one without a volume: it measures nothing and
        // must stay enabled with the same tooltip whatever the geometry flags say.
        const auto pan = MPRToolbarRules::toolButton(state, MeasurementTool::pan);
        EXPECT_TRUE(pan.enabled);
        EXPECT_EQ(pan.tooltip, QStringLiteral("Перемещение — или удерживайте Shift при любом инструменте"));
        for (const auto tool : {MeasurementTool::distance, MeasurementTool::angle, MeasurementTool::nerve,
                                MeasurementTool::implant}) {
            const auto face = MPRToolbarRules::toolButton(state, tool);
            EXPECT_EQ(face.enabled, c.measuring);
            // The tooltip explains a disabled button. With unreliable spacing the ruler shows the
            // unavailable text, and with all three flags set it shows its own title.
            EXPECT_EQ(face.tooltip, c.measuring ? MPRToolbarRules::toolTitle(tool) : MPRToolbarRules::unavailableText());
        }
        // The planning switch follows the same rule.
        EXPECT_EQ(MPRToolbarRules::measuringAvailable(state), c.measuring);
    }
    EXPECT_EQ(MPRToolbarRules::unavailableText(),
              QStringLiteral("Недоступно: DICOM не содержит достоверной геометрии для измерений"));
    EXPECT_EQ(MPRToolbarRules::toolTitle(MeasurementTool::distance), QStringLiteral("Линейка"));
}

// Exactly which button is lit depends on the chosen tool and on the navigation hold, and the hold
// is the stronger of the two.
TEST(MPRToolbarRules, LitToolFollowsShiftAndCountsTheMiniscrewAsImplant)
{
    auto state = reliableState();
    state.tool = MeasurementTool::distance;
    EXPECT_TRUE(MPRToolbarRules::toolButton(state, MeasurementTool::distance).active);
    // The hold leaves state.tool at distance, so the ruler can light up again on release without
    // anyone having to remember the earlier tool.
    state.navigationHold = true;
    EXPECT_TRUE(MPRToolbarRules::toolButton(state, MeasurementTool::pan).active);
    EXPECT_FALSE(MPRToolbarRules::toolButton(state, MeasurementTool::distance).active);

    // The hold has to go before the miniscrew check, otherwise pan would still be lit and the last
    // expectation would fail.
    state.navigationHold = false;
    state.tool = MeasurementTool::miniscrew;
    // Choosing the miniscrew lights the implant button, because both belong to the same planning
    // group.
    EXPECT_TRUE(MPRToolbarRules::toolButton(state, MeasurementTool::implant).active);
    EXPECT_FALSE(MPRToolbarRules::toolButton(state, MeasurementTool::pan).active);
}

// Each rule is checked before and after changing one field. The changes pile up in the same state,
// so every first check also shows that the earlier changes do not trip the next rule.
TEST(MPRToolbarRules, MarkupSlabAndScanDecideTheirButtons)
{
    auto state = reliableState();
    EXPECT_FALSE(MPRToolbarRules::deleteAllEnabled(state));
    state.markupEmpty = false;
    EXPECT_TRUE(MPRToolbarRules::deleteAllEnabled(state));

    EXPECT_FALSE(MPRToolbarRules::filtersActive(state));
    // Only the slab changes between the two checks, so 0.5 mm by itself is enough to mark the
    // filters as active.
    state.slabMM = 0.5;
    EXPECT_TRUE(MPRToolbarRules::filtersActive(state));

    EXPECT_FALSE(MPRToolbarRules::scanButtonShown(state));
    state.scanAvailable = true;
    EXPECT_TRUE(MPRToolbarRules::scanButtonShown(state));

    EXPECT_FALSE(MPRToolbarRules::showsSpacingWarning(state));
    state.spacingWarning = "Шаг пикселя не указан.";
    EXPECT_TRUE(MPRToolbarRules::showsSpacingWarning(state));
    // The warning text stays in the state after dismissal; the flag alone hides it, so both fields
    // decide whether the warning is shown.
    state.spacingWarningDismissed = true;
    EXPECT_FALSE(MPRToolbarRules::showsSpacingWarning(state));
}

// Several triggers can hold at once, but the row has a single kind, so the order of the rules
// matters. The table mixes single triggers with two cases where one condition overrides another.
TEST(MPRToolbarRules, SecondRowIsTheFirstThatApplies)
{
    struct Case {
        const char* name;
        MeasurementTool tool;
        bool notesMode;
        bool airwayShown;
        // An empty optional means that no tooth alignment is active, so it adds no reason to show
        // the row.
        std::optional<std::string> axesLabel;
        bool noteEditorShown;
        SecondRowKind expected;
    };
    const Case cases[] = {
        {"pan alone", MeasurementTool::pan, false, false, std::nullopt, false, SecondRowKind::none},
        {"notes mode wins over the implant tool", MeasurementTool::implant, true, false, std::nullopt, false,
         SecondRowKind::toothNotes},
        {"nerve tool", MeasurementTool::nerve, false, false, std::nullopt, false, SecondRowKind::toolOptions},
        {"miniscrew tool", MeasurementTool::miniscrew, false, false, std::nullopt, false, SecondRowKind::toolOptions},
        {"airway panel", MeasurementTool::distance, false, true, std::nullopt, false, SecondRowKind::remarks},
        {"aligned tooth", MeasurementTool::pan, false, false, "Оси по зубу 36", false, SecondRowKind::remarks},
        {"aligned tooth under an open note editor", MeasurementTool::pan, false, false, "Оси по зубу 36", true,
         SecondRowKind::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = reliableState();
        state.tool = c.tool;
        state.notesMode = c.notesMode;
        state.airwayShown = c.airwayShown;
        state.toothAxesLabel = c.axesLabel;
        state.noteEditorShown = c.noteEditorShown;
        EXPECT_EQ(MPRToolbarRules::secondRow(state), c.expected);
    }

    auto state = reliableState();
    // The table has no column for implants, so this case starts from a fresh state and adds one
    // implant with a warning distance of 1.0.
    state.implants.push_back(test::implantWith(planning::ImplantSafetyState::warning(1.0)));
    EXPECT_EQ(MPRToolbarRules::secondRow(state), SecondRowKind::remarks) << "a canal remark alone";
}

// One state with every extra switched on passes through three tools. Nothing is reset between the
// steps, so the differences in content come from the tool and, in the last step, from the note
// editor.
TEST(MPRToolbarRules, SecondRowContentStopsAtTheMiniscrewPanel)
{
    auto state = reliableState();
    state.airwayShown = true;
    state.toothAxesLabel = "Оси по зубу 36";
    state.noteChipShown = true;
    state.implants.push_back(test::implantWith(planning::ImplantSafetyState::unchecked()));

    state.tool = MeasurementTool::implant;
    auto content = MPRToolbarRules::secondRowContent(state);
    EXPECT_TRUE(content.planningSwitch);
    EXPECT_TRUE(content.implantBar);
    EXPECT_FALSE(content.nerveCanalBar);
    // An implant whose safety is still unchecked already gets the canal distance remark. The
    // remark about its surroundings stays off, and no site analysis is added here.
    EXPECT_TRUE(content.canalDistanceRemark);
    EXPECT_FALSE(content.surroundingsRemark);
    EXPECT_TRUE(content.toothAxes);
    EXPECT_TRUE(content.noteChip);
    EXPECT_TRUE(content.airwayPanel);

    state.tool = MeasurementTool::miniscrew;
    content = MPRToolbarRules::secondRowContent(state);
    EXPECT_TRUE(content.planningSwitch);
    EXPECT_TRUE(content.miniscrewPanel);
    // The airway flag, axes label, note chip and implant are all still set in the state, yet the
    // miniscrew panel suppresses everything after it.
    EXPECT_FALSE(content.implantBar || content.canalDistanceRemark || content.toothAxes || content.noteChip ||
                 content.airwayPanel);

    state.tool = MeasurementTool::nerve;
    // The label and chip are still set in the state, but the open note editor takes their place.
    // The airway panel comes back, which shows that the miniscrew step had hidden it without
    // clearing its flag.
    state.noteEditorShown = true;
    content = MPRToolbarRules::secondRowContent(state);
    EXPECT_FALSE(content.planningSwitch);
    EXPECT_TRUE(content.nerveCanalBar);
    EXPECT_FALSE(content.toothAxes);
    EXPECT_FALSE(content.noteChip);
    EXPECT_TRUE(content.airwayPanel);
}

// Active means that the miniscrew is chosen, while the tooltip and target describe what a press
// will do next. The two must therefore always name the opposite tool: implant leads to miniscrew
// and miniscrew back to implant.
TEST(MPRToolbarRules, PlanningSwitchFlipsBetweenImplantAndMiniscrew)
{
    auto state = reliableState();
    state.tool = MeasurementTool::implant;
    EXPECT_FALSE(MPRToolbarRules::planningSwitchActive(state));
    EXPECT_EQ(MPRToolbarRules::planningSwitchTooltip(state), QStringLiteral("Планирование минивинта"));
    EXPECT_EQ(MPRToolbarRules::planningSwitchTarget(state), MeasurementTool::miniscrew);
    state.tool = MeasurementTool::miniscrew;
    EXPECT_TRUE(MPRToolbarRules::planningSwitchActive(state));
    EXPECT_EQ(MPRToolbarRules::planningSwitchTooltip(state), QStringLiteral("Вернуться к имплантам"));
    EXPECT_EQ(MPRToolbarRules::planningSwitchTarget(state), MeasurementTool::implant);
}

// Menu entries are checked by position, so inserting or reordering one shifts the indexes below.
// The list grows from 3 to 4 to 5 as the full report and then the tooth report become available.
TEST(MoreMenu, AirwayTitleFollowsThePanelAndReportsWaitForTheirBuilder)
{
    auto state = reliableState();
    auto items = moreMenuItems(state);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, QStringLiteral("Дыхательные пути"));
    EXPECT_TRUE(items[0].aiBadge);
    EXPECT_EQ(items[0].command, ToolbarCommand::toggleAirway);
    EXPECT_EQ(items[1].title, QStringLiteral("Окна MPR — PNG…"));
    EXPECT_TRUE(items[1].dividerBefore);
    EXPECT_EQ(items[2].command, ToolbarCommand::exportPanoramaImage);

    state.airwayShown = true;
    state.reportsAvailable = true;
    // A report in preparation keeps its entry in the menu but disables it, so the list does not
    // jump while the user waits.
    state.reportPreparing = true;
    items = moreMenuItems(state);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[3].title, QStringLiteral("Полный отчёт…"));
    EXPECT_FALSE(items[3].enabled);

    state.toothReportAvailable = true;
    items = moreMenuItems(state);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].title, QStringLiteral("Скрыть дыхательные пути"));
    EXPECT_EQ(items[3].title, QStringLiteral("Полный отчёт…"));
    EXPECT_FALSE(items[3].enabled);
    EXPECT_TRUE(items[3].dividerBefore);
    EXPECT_EQ(items[4].title, QStringLiteral("Отчёт по зубу…"));
    // The preparing flag is still set here, and it holds back the full report only; the tooth
    // report stays usable.
    EXPECT_TRUE(items[4].enabled);
}

// The host compares each new state with the one it holds. The first call differs from the initial
// state and counts 1, the identical second call adds nothing, and the added implant brings the
// count to 2.
TEST(ToolbarHost, SignalsOnlyOnARealChangeAndForwardsRequests)
{
    ToolbarHost host;
    int changes = 0;
    QObject::connect(&host, &ToolbarHost::changed, [&] { ++changes; });
    auto state = reliableState();
    host.setState(state);
    host.setState(state);
    EXPECT_EQ(changes, 1);
    // The implant list takes part in the comparison, so a change inside it has to reach the
    // widgets as well.
    state.implants.push_back(test::implantWith(planning::ImplantSafetyState::safe()));
    host.setState(state);
    EXPECT_EQ(changes, 2);

    std::vector<ToolbarAction> seen;
    host.perform(ToolbarCommand::resetView); // no handler yet: dropped
    host.setHandler([&](const ToolbarAction& action) { seen.push_back(action); });
    host.perform(ToolbarCommand::selectTool, MeasurementTool::angle);
    // A single entry proves that the earlier resetView was not queued and replayed once the
    // handler arrived.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (ToolbarAction{ToolbarCommand::selectTool, MeasurementTool::angle}));
}

} // namespace
} // namespace quor::workspace
