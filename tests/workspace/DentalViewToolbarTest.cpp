// SPDX-License-Identifier: LicenseRef-Quor
#include "DentalViewFixture.h"

#include "workspace/MPRToolbarRules.h"
#include "workspace/ToolbarHost.h"

namespace quor::workspace::test {
namespace {

TEST(ToothAxesLabel, NamesTheToothOrTheArchAndNothingForTheStraightView)
{
    EXPECT_EQ(MPRToolbarRules::toothAxesLabel(36, MPRToothView::Alignment::tooth), "Оси по зубу 36");
    EXPECT_EQ(MPRToolbarRules::toothAxesLabel(36, MPRToothView::Alignment::tilt), "Оси по зубу 36");
    EXPECT_EQ(MPRToolbarRules::toothAxesLabel(11, MPRToothView::Alignment::arch), "Оси по дуге у зуба 11");
    EXPECT_EQ(MPRToolbarRules::toothAxesLabel(11, MPRToothView::Alignment::none), std::nullopt);
}

TEST_F(DentalViewFixture, ChoosingAToolLeavesNotesModeAndDropsTheUnfinishedMeasurement)
{
    DentalView& screen = openLoaded("A");
    screen.setNotesMode(true);
    planning::Measurement unfinished;
    unfinished.points = {{1, 1}};
    screen.setInProgressMeasurement(unfinished);
    screen.vm().setInProgressPlane(DentalPlane::axial);

    screen.toolbarHost().perform(ToolbarCommand::selectTool, planning::MeasurementTool::distance);
    EXPECT_EQ(screen.vm().tool(), planning::MeasurementTool::distance);
    EXPECT_FALSE(screen.notesMode());
    EXPECT_FALSE(screen.vm().inProgress().has_value());
    EXPECT_FALSE(screen.vm().inProgressPlane().has_value());
}

TEST_F(DentalViewFixture, ToolbarShowsTheAlignedToothAndCollapsingDropsTheBarsFrames)
{
    DentalView& screen = openLoaded("A");
    screen.resize(1200, 800);
    screen.show();
    screen.vm().setSelectedTooth(MPRSelectedTooth{core::Uuid::random(), 36, MPRToothView::Alignment::arch});
    const auto& state = screen.toolbarHost().state();
    EXPECT_TRUE(waitUntil([&] { return state.selectedToothFDI == 36; }));
    EXPECT_EQ(state.toothAxesLabel, "Оси по дуге у зуба 36");

    EXPECT_TRUE(waitUntil([&] { return screen.mprToolbarFrames().contains(1); }));
    screen.setToolbarHidden(true);
    EXPECT_TRUE(waitUntil([&] {
        return screen.mprToolbarFrames().contains(0) && !screen.mprToolbarFrames().contains(1) &&
               !screen.mprToolbarFrames().contains(2);
    }));
}

} // namespace
} // namespace quor::workspace::test
