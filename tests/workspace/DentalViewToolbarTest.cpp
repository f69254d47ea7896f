// SPDX-License-Identifier: LicenseRef-Quor
#include "DentalViewFixture.h"

#include "WorkspaceTestVolume.h"

#include "workspace/screen/DentalViewPanes.h"
#include "workspace/bars/MPRToolbarRules.h"
#include "workspace/bars/ToolbarHost.h"
#include "workspace/bars/ToolbarState.h"

#include <QtCore/QDateTime>

namespace quor::workspace::test {
namespace {

// Pins the label and the help text together for each alignment, so a change in the wording of one
// shows up beside the other. The expected values are optionals: with no alignment both must be
// absent, not empty strings.
TEST(ToothAxesLabel, NamesTheToothOrTheArchAndNothingForTheStraightView)
{
    using Alignment = MPRToothView::Alignment;
    // Starts with a space because it is appended straight after the full stop of each help text.
    // Being a std::string, it also lets the literals in the table be joined to it with a plain
    // plus.
    const std::string aiNote = " Оси построены по разметке AI — сверьте со снимком. Крестик или клавиша 0 возвращают "
                               "прямые оси.";
    // The rows with 0 and -3 show that a number which is not positive gives the wording for a
    // tooth without a number, and that the figure itself never reaches the text.
    const struct {
        int fdi;
        Alignment alignment;
        std::optional<std::string> label;
        std::optional<std::string> help;
    } cases[] = {
        {36, Alignment::tooth, "Оси по зубу 36", "Окна повёрнуты по осям зуба 36: по его длинной оси и по дуге." + aiNote},
        {36, Alignment::tilt, "Оси по зубу 36",
         "Окна наклонены по длинной оси зуба 36. Направление дуги у этого зуба не определено." + aiNote},
        {11, Alignment::arch, "Оси по дуге у зуба 11",
         "Окна повёрнуты по дуге у зуба 11. Наклон зуба по разметке не определён." + aiNote},
        {0, Alignment::tooth, "Оси по зубу без номера",
         "Окна повёрнуты по осям зуба без номера: по его длинной оси и по дуге." + aiNote},
        {-3, Alignment::arch, "Оси по дуге у зуба без номера",
         "Окна повёрнуты по дуге у зуба без номера. Наклон зуба по разметке не определён." + aiNote},
        {11, Alignment::none, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MPRToolbarRules::toothAxesLabel(c.fdi, c.alignment), c.label) << c.fdi;
        EXPECT_EQ(MPRToolbarRules::toothAxesHelp(c.fdi, c.alignment), c.help) << c.fdi;
    }
}

TEST(ToolbarPlacement, CentredUnlessThatCoversThePatientPillAndThereIsRoomBesideIt)
{
    // Worked example for the first row: (1200 - 823) / 2 is 188.5, cut to 188, which is left of
    // the pill's end at 190. The bar then starts at 202, 12 clear of the pill, and ends at 1025,
    // inside the window. At width 1000 that same end would lie outside, so the bar stays centred
    // at 88.
    const struct {
        int width, toolbar;
        double pill;
        int left;
    } cases[] = {
        {1200, 823, 190, 202}, // centred at 188 would cover the pill
        {1600, 823, 190, 388}, // centred clears it
        {1200, 823, 0, 188},   // no pill
        {1000, 823, 190, 88},  // no room beside it: centred as before
    };
    for (const auto& c : cases)
        EXPECT_EQ(DentalView::toolbarLeft(c.width, c.toolbar, c.pill), c.left) << c.width << " " << c.pill;
}

TEST(ToolbarPlacement, GoesUnderThePillAndTheModeMenuWhereTheRowCannotHoldThemSideBySide)
{
    // The top is 10 for a shared row and 58 for a row of its own. With no pill at width 960 the
    // centred bar would run from 68 to 891, while the corner menu, taken to begin 140 before the
    // right edge as in the fixture test below, starts at 820; so the bar goes down. At 1200 it
    // ends at 1011, before the corner's 1060, and stays up.
    const struct {
        const char* window;
        int width, toolbar;
        double pill;
        int top;
    } cases[] = {
        {"wide, pill beside", 1600, 823, 190, 10},
        {"moved right of the pill", 1200, 823, 190, 10},
        {"no pill, room for the corner", 1200, 823, 0, 10},
        {"no room beside the pill", 1000, 823, 190, 58},
        {"no pill but the corner would be covered", 960, 823, 0, 58},
        {"the smallest window", 680, 680, 190, 58},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DentalView::toolbarTop(c.width, c.toolbar, c.pill), c.top) << c.window;
}

TEST_F(DentalViewFixture, InANarrowWindowTheToolbarStaysClearOfThePillAndTheModeMenu)
{
    DentalView& screen = openLoaded("A");
    // This is the right edge of the rectangle below, 70 + 125. The two must agree, or the screen
    // would lay the bar out around a different pill than the one checked. The pill ends at 50
    // vertically, so a bar top of 58 leaves 8 between them.
    screen.setPillTrailing(195);
    const QRectF pill(70, 12, 125, 38);
    // The widths go down on purpose of the wait below: after a resize the frame of the wider
    // layout may still be reported, and one that reaches past the new right edge is not accepted.
    // In a growing order an old frame would pass that condition at once.
    for (const int width : {1400, 900, 680}) {
        screen.resize(width, 520);
        screen.show();
        const QRectF corner(width - 140, 12, 128, 38);
        ASSERT_TRUE(waitUntil([&] {
            const auto found = screen.mprToolbarFrames().find(1);
            return found != screen.mprToolbarFrames().end() && found->second.right() <= width;
        })) << width;
        const QRectF bar = screen.mprToolbarFrames().at(1);
        EXPECT_FALSE(bar.intersects(pill)) << width << " " << bar.x() << "," << bar.y();
        EXPECT_FALSE(bar.intersects(corner)) << width << " " << bar.x() << "," << bar.y();
    }
}

TEST_F(DentalViewFixture, ChoosingAToolLeavesNotesModeAndDropsTheUnfinishedMeasurement)
{
    // Sets up notes mode, a measurement with a single point and the plane it was begun in. All
    // three have to go when a tool is chosen; a plane left without its measurement would be a
    // stale half of the same state.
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
    // Held by reference so that the wait below sees later updates of the host's state.
    const auto& state = screen.toolbarHost().state();
    EXPECT_TRUE(waitUntil([&] { return state.selectedToothFDI == 36; }));
    EXPECT_EQ(state.toothAxesLabel, "Оси по дуге у зуба 36");
    EXPECT_EQ(state.toothAxesHelp, MPRToolbarRules::toothAxesHelp(36, MPRToothView::Alignment::arch));
    // The comparison above would also hold if both sides were empty, so the presence and the
    // opening words of the help are checked separately.
    EXPECT_TRUE(state.toothAxesHelp && state.toothAxesHelp->starts_with("Окна повёрнуты по дуге у зуба 36."));

    EXPECT_TRUE(waitUntil([&] { return screen.mprToolbarFrames().contains(1); }));
    screen.setToolbarHidden(true);
    // Frames of the expanded bar must disappear from the map, not just stop changing, since a
    // lookup by key would otherwise still find a place where nothing is drawn. Key 0 is what
    // remains after collapsing.
    EXPECT_TRUE(waitUntil([&] {
        return screen.mprToolbarFrames().contains(0) && !screen.mprToolbarFrames().contains(1) &&
               !screen.mprToolbarFrames().contains(2);
    }));
}

// ---- canal, tooth and export commands the screen carries out ------------------------------

namespace {

using planning::NerveCanal;

// Each call draws a fresh random id, so two canals of the same side are still different objects.
// The result is finalized and has two points.
NerveCanal canal(NerveCanal::Side side, double radius = 1.5)
{
    NerveCanal c;
    c.id = core::Uuid::random();
    c.side = side;
    c.pointsMM = {{1, 1, 1}, {2, 2, 2}};
    c.tubeRadiusMM = radius;
    c.isFinalized = true;
    return c;
}

/// A label grid of a 256 x 256 x `slices` volume with a 3 x 3-cell tube of `code` along
/// the columns 40...199 at each given row, on slice 20.
std::shared_ptr<anatomy::SegmentationResult> canalLabels(int slices, const std::vector<std::pair<int, int>>& tubes)
{
    auto labels = std::make_shared<anatomy::SegmentationResult>();
    // One slice is 256 x 256 = 65536 voxels, and the masks below take their size from this array
    // so that one index serves them all.
    labels->classes.assign(65536 * static_cast<std::size_t>(slices), 0);
    labels->field = anatomy::SegmentationField::defaultField(slices);
    labels->pulp = anatomy::VoxelBits(labels->classes.size());
    labels->nose = anatomy::VoxelBits(labels->classes.size());
    labels->palate = anatomy::VoxelBits(labels->classes.size());
    // The index is x + 256 * row + 65536 * slice. A tube given at row 60 fills rows 59 to 61 on
    // slices 19 to 21. Nothing is range checked: a row has to lie within 1 to 254 and the grid
    // needs at least 22 slices.
    for (const auto& [code, row] : tubes)
        for (int x = 40; x < 200; ++x)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz)
                    labels->classes[static_cast<std::size_t>(x + 256 * (row + dy) + 65536 * (20 + dz))] =
                        static_cast<std::uint8_t>(code);
    return labels;
}

} // namespace

TEST_F(DentalViewFixture, CanalTraceFromTheSeriesSegmentationReplacesTheTracedSidesInOneStep)
{
    volumes["A"] = *testVolume(256, 256, 40, {0.5, 0.5, 0.5});
    // The grid must have the volume's 40 slices. With 0.5 mm voxels row 60 lies at y = 30 mm and
    // row 180 at 90 mm; the left canal is expected at 30, so code 3 is the left side here and code
    // 4 the right.
    segmentation = canalLabels(40, {{3, 60}, {4, 180}});
    DentalView& screen = openLoaded("A");
    const NerveCanal hand = canal(NerveCanal::Side::left, 0.9);
    screen.vm().setNerveCanals({hand});

    screen.toolbarHost().perform(ToolbarCommand::startAutoCanalTrace);
    screen.toolbarHost().perform(ToolbarCommand::startAutoCanalTrace); // one trace at a time
    EXPECT_TRUE(screen.vm().autoCanalRunning()) << "running while the segmentation is awaited";
    // The segmentation is held back until this release, which is what makes the running state
    // above observable.
    work.release("seg");
    ASSERT_TRUE(waitUntil([&] { return !screen.vm().autoCanalRunning(); }));

    const auto& canals = screen.vm().nerveCanals();
    ASSERT_EQ(canals.size(), 2u);
    EXPECT_EQ(canals[0].side, NerveCanal::Side::right);
    EXPECT_EQ(canals[1].side, NerveCanal::Side::left);
    EXPECT_EQ(canals[0].tubeRadiusMM, 1.5) << "a side without a canal takes the setting";
    EXPECT_EQ(canals[1].tubeRadiusMM, 0.9) << "a replaced canal hands on its radius";
    // Without this the loop below would pass on a canal that has no points.
    ASSERT_GE(canals[1].pointsMM.size(), 2u);
    for (const core::Vec3& p : canals[1].pointsMM)
        EXPECT_NEAR(p.y, 30.0, 0.3) << "the left canal runs along its tube";
    EXPECT_EQ(screen.vm().autoTraceMessage(),
              QStringLiteral("Канал построен по AI: правый и левый. Проверьте и при необходимости поправьте точки"));
    EXPECT_EQ(undo.undoText(), QStringLiteral("Авторазметка канала"));
    // A single undo has to restore the hand-made left canal and take away the new right one.
    undo.undo();
    EXPECT_EQ(screen.vm().nerveCanals(), std::vector<NerveCanal>{hand});
}

TEST_F(DentalViewFixture, DeleteCanalRemovesOnlyThatSideAsOneUndoStep)
{
    DentalView& screen = openLoaded("A");
    const NerveCanal left = canal(NerveCanal::Side::left);
    const NerveCanal right = canal(NerveCanal::Side::right);
    screen.vm().setNerveCanals({left, right});

    screen.toolbarHost().perform(ToolbarCommand::deleteCanal, NerveCanal::Side::left);
    EXPECT_EQ(screen.vm().nerveCanals(), std::vector<NerveCanal>{right});
    EXPECT_EQ(undo.undoText(), QStringLiteral("Удалить канал"));
    const int steps = undo.count();
    screen.toolbarHost().perform(ToolbarCommand::deleteCanal, NerveCanal::Side::left);
    EXPECT_EQ(undo.count(), steps) << "no canal of the side: no step";
    undo.undo();
    // Comparing whole vectors also checks the order: the left canal returns to its place before
    // the right one.
    EXPECT_EQ(screen.vm().nerveCanals(), (std::vector<NerveCanal>{left, right}));
}

TEST_F(DentalViewFixture, PickingAToothNumberSelectsTheFirstLabelWithIt)
{
    DentalView& screen = openLoaded("A");
    teeth::ToothLabel first;
    first.id = core::Uuid::random();
    first.fdi = 36;
    first.centroidMM = {5, 6, 7};
    // The copy shares number and position with the first label, so only the id can tell which of
    // them was picked.
    teeth::ToothLabel second = first;
    second.id = core::Uuid::random();
    screen.setToothLabels({first, second});

    // No label carries 47, so the selection stays empty.
    screen.toolbarHost().perform(ToolbarCommand::selectToothByFDI, 47);
    EXPECT_FALSE(screen.vm().selectedTooth().has_value());
    screen.toolbarHost().perform(ToolbarCommand::selectToothByFDI, 36);
    ASSERT_TRUE(screen.vm().selectedTooth().has_value());
    EXPECT_EQ(screen.vm().selectedTooth()->labelID, first.id);
    EXPECT_EQ(screen.vm().selectedTooth()->fdi, 36);
}

TEST_F(DentalViewFixture, ExportsDrawThePanesAndGoToTheSavePanelsWithTheirNames)
{
    installDentalPaneGrid();
    // Bright in the left half (x below 10 mm), dark in the right.
    volumes["A"] = *testVolume(80, 80, 80, {0.25, 0.25, 0.25}, [](int x, int, int) { return x < 40 ? 2000 : 0; });
    DentalView& screen = openLoaded("A");
    screen.show();
    // The sheet's layout is worked out from the pane sizes, so all three must be known before
    // exporting.
    ASSERT_TRUE(waitUntil([&] { return screen.vm().paneSizes().size() == 3; }));
    std::vector<std::pair<QImage, QString>> saved;
    QStringList snapshots;
    // The first saver receives a finished image, the second just a name. The list of names staying
    // empty shows that the export went through the first.
    screen.setImageSavers({[&](const QImage& image, const QString& name) { saved.emplace_back(image, name); },
                           [&](const QString& name) { snapshots << name; }});

    screen.toolbarHost().perform(ToolbarCommand::exportMPRImage);
    screen.toolbarHost().perform(ToolbarCommand::exportImplantsPNG);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_TRUE(snapshots.isEmpty());
    EXPECT_TRUE(saved[0].second.startsWith(QStringLiteral("MPR_A_")));
    EXPECT_EQ(saved[1].second, QStringLiteral("implants_A_") +
                                   QDateTime::currentDateTimeUtc().toString(Qt::ISODate).left(10));
    EXPECT_EQ(saved[0].first, saved[1].first) << "the same picture under two names";

    // Recomputed from the same pane sizes the export used, so the panes must not be resized in
    // between. Layout coordinates are in points and are multiplied by the scale to reach pixels.
    const MprSheetExport::Layout layout = MprSheetExport::layout(screen.vm().paneSizes());
    const QImage& sheet = saved[0].first;
    EXPECT_EQ(sheet.size(), (layout.size * MprSheetExport::kScale).toSize());
    const QRectF axial = layout.tile(MprSheetExport::Tile::axial);
    const auto grayAt = [&](double fx) {
        const QPointF p = (axial.topLeft() + QPointF(fx * axial.width(), 0.6 * axial.height())) * MprSheetExport::kScale;
        return qGray(sheet.pixel(p.toPoint()));
    };
    EXPECT_GT(grayAt(0.3), 200) << "the axial slice is drawn: bright half";
    EXPECT_LT(grayAt(0.7), 100) << "dark half";
    // The toolbar lies over the screen's panes, not over the sheet's: the orientation
    // note keeps its place 32 points down, where it leaves the slice's bright half.
    const QPointF noteRow = (axial.topLeft() + QPointF(0.45 * axial.width(), 40)) * MprSheetExport::kScale;
    // Same column as the note's sample, at 0.45 of the width and so still in the bright half; only
    // the row differs, which ties the darker value above to the note.
    const QPointF belowNote = (axial.topLeft() + QPointF(0.45 * axial.width(), 80)) * MprSheetExport::kScale;
    EXPECT_LT(qGray(sheet.pixel(noteRow.toPoint())), 200);
    EXPECT_GT(qGray(sheet.pixel(belowNote.toPoint())), 200);

    // The loaded series has its starting arch: the panorama is computed in the background.
    ASSERT_GE(screen.vm().curve().controlPoints.size(), 2u);
    screen.toolbarHost().perform(ToolbarCommand::exportPanoramaImage);
    // Unlike the two exports above, whose images are there as soon as the command returns, this
    // one has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return saved.size() == 3; }));
    EXPECT_EQ(saved[2].second, QStringLiteral("panorama"));
}

} // namespace
} // namespace quor::workspace::test
