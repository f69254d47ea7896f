// SPDX-License-Identifier: LicenseRef-Quor
#include "DentalViewFixture.h"

#include "ui/QuorButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "workspace/screen/MiniscrewPanel.h"
#include "workspace/screen/MiniscrewReview.h"
#include "workspace/panes/MiniscrewReviewPane.h"
#include "workspace/bars/ToolbarHost.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>

namespace quor::workspace::test {
namespace {

using planning::OrthodonticMiniscrew;

// Tests of miniscrew planning on a dental screen: restoring a stored plan, the toolbar panel,
// undoable resizing and the review sheet. Each test opens a series with `openLoaded`, which
// releases the volume build and waits for the result, then calls the screen and reads the outcome
// from `vm()`, the panel widgets or the fixture's undo stack. The restore test goes through the
// shared `MeasurementsStore`, so its plan has to be saved before the screen opens. The others put
// their screws straight into the view model once the volume is there.
OrthodonticMiniscrew screwAt(const core::Vec3& entry, const core::Vec3& direction = {0, 0, 1})
{
    OrthodonticMiniscrew screw;
    screw.id = core::Uuid::random();
    screw.entryMM = entry;
    // Stored as given, without normalizing: the restore test relies on directions slightly longer
    // than 1.
    screw.direction = direction;
    return screw;
}

class MiniscrewScreen : public DentalViewFixture {
protected:
    /// Stores a plan for series `id` made on an 80-voxel cube of `spacing`.
    void storePlan(const std::string& id, double spacing, std::vector<OrthodonticMiniscrew> screws)
    {
        // Starts from the stored record so that only the miniscrew plan in it is replaced.
        auto& annotations = planning::MeasurementsStore::shared();
        planning::StoredSeriesMeasurements record = annotations.load(id);
        // The geometry comes from the `spacing` passed here, not from the volume the screen builds
        // later; a test gets a mismatch by making the two differ.
        record.miniscrewPlan = planning::StoredMiniscrewPlan{
            planning::MiniscrewVolumeGeometry::current(smallVolume(spacing), *byID.at(id)), std::move(screws)};
        ASSERT_TRUE(annotations.save(record));
    }
};

TEST_F(MiniscrewScreen, RestoreKeepsValidScrewsOfTheSameGeometryOnly)
{
    // Both entries lie inside the cube, so only the direction's length tells the screws apart: it
    // is 0.0000005 too long here and 0.000002 in the next one. The accepted error lies between the
    // two.
    const OrthodonticMiniscrew kept = screwAt({5, 5, 5}, {0, 0, 1.0000005});
    const OrthodonticMiniscrew dropped = screwAt({6, 6, 6}, {0, 0, 1.000002});
    struct Case {
        const char* series; // one per case: the library keeps a series' volume once built
        double spacing;
        bool mismatch;
    };
    // Against the stored 0.3 mm, 0.3002 is off by 0.0002 and still counts as the same geometry,
    // while 0.3004 is off by 0.0004 and does not.
    for (const Case c : {Case{"A", 0.3002, false}, Case{"B", 0.3004, true}}) {
        SCOPED_TRACE(c.spacing);
        storePlan(c.series, 0.3, {kept, dropped});
        // Must be set before `openLoaded` releases the build: without an entry the builder falls
        // back to 0.25 mm, which would not match the stored plan in either case.
        volumes[c.series] = smallVolume(c.spacing);
        DentalView& screen = openLoaded(c.series);
        // `openLoaded` waits for the volume alone, so the geometry that the checks below depend on
        // gets its own wait.
        ASSERT_TRUE(waitUntil([&] { return screen.vm().miniscrewGeometry().has_value(); }));
        EXPECT_EQ(screen.vm().miniscrewGeometryMismatch(), c.mismatch);
        // A mismatch holds back the whole plan, even the screw whose direction is valid.
        EXPECT_EQ(screen.vm().miniscrews(),
                  c.mismatch ? std::vector<OrthodonticMiniscrew>{} : std::vector<OrthodonticMiniscrew>{kept});
        EXPECT_FALSE(screen.vm().showsMiniscrewAxis());

        MiniscrewPanel panel(screen);
        // The panel is never shown, so `isVisible` would be false for all its children;
        // `isVisibleTo` tells whether they would appear with it.
        EXPECT_EQ(panel.mismatchWarning()->isVisibleTo(&panel), c.mismatch);
        EXPECT_EQ(panel.screwMenu()->isVisibleTo(&panel), !c.mismatch) << "the warning stands alone";
        view.reset();
        // The stored plan survives both: the dropped screw and the other geometry's screws.
        EXPECT_EQ(planning::MeasurementsStore::shared().load(c.series).miniscrewPlan->screws.size(), 2u);
    }
}

TEST_F(MiniscrewScreen, PanelActionsSelectStartAndReaim)
{
    DentalView& screen = openLoaded("A");
    const OrthodonticMiniscrew first = screwAt({5, 5, 5});
    const OrthodonticMiniscrew second = screwAt({8, 8, 8});
    screen.vm().setMiniscrews({first, second});
    // An implant selection and a pending entry point are set up first, so that selecting a screw
    // has something to clear.
    screen.setSelectedImplantID(core::Uuid::random());
    screen.vm().setMiniscrewEntryMM(core::Vec3{1, 1, 1});

    screen.selectMiniscrew(second.id);
    EXPECT_EQ(screen.vm().selectedMiniscrewID(), second.id);
    EXPECT_FALSE(screen.selectedImplantID());
    EXPECT_FALSE(screen.vm().miniscrewEntryMM()) << "selecting ends a pending placement";

    ASSERT_TRUE(screen.toolbarHost().miniscrewPanel);
    // Made without a parent, so the test owns it. The same panel is kept for the steps below and
    // has to follow the model without being rebuilt.
    std::unique_ptr<QWidget> made(screen.toolbarHost().miniscrewPanel(nullptr));
    auto* panel = qobject_cast<MiniscrewPanel*>(made.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->reviewButton()->isVisibleTo(panel));

    // Re-aiming takes the entry point, {8, 8, 8}, from the screw itself, so the hint asks for the
    // tip direction at once.
    screen.retargetMiniscrew(second);
    EXPECT_EQ(screen.vm().miniscrewEntryMM(), second.entryMM);
    EXPECT_EQ(screen.vm().miniscrewRetargetID(), second.id);
    EXPECT_EQ(screen.vm().selectedMiniscrewID(), second.id) << "the selection stays while re-aiming";
    EXPECT_TRUE(panel->cancelButton()->isVisibleTo(panel));
    EXPECT_EQ(panel->hintLabel()->text(), QStringLiteral("Укажите направление к кончику"));

    screen.startNewMiniscrew();
    EXPECT_FALSE(screen.vm().selectedMiniscrewID());
    EXPECT_FALSE(screen.vm().miniscrewEntryMM());
    EXPECT_FALSE(screen.vm().miniscrewRetargetID());
    EXPECT_EQ(panel->hintLabel()->text(), QStringLiteral("Укажите точку входа на срезе"));
}

TEST_F(MiniscrewScreen, ResizingTheSelectedScrewIsAnUndoStepOtherwiseOnlyTheNextSize)
{
    DentalView& screen = openLoaded("A");
    const OrthodonticMiniscrew screw = screwAt({5, 5, 5});
    screen.vm().setMiniscrews({screw});

    screen.vm().setEditingMiniscrewSize(true);
    // With no screw selected, this changes only the size that new screws will get.
    screen.resizeMiniscrew(2.0, 10.0);
    EXPECT_EQ(screen.vm().miniscrewSize(), (OrthodonticMiniscrew::Size{2.0, 10.0}));
    EXPECT_EQ(undo.count(), 0);
    EXPECT_FALSE(screen.vm().editingMiniscrewSize()) << "applying closes the editor";

    screen.selectMiniscrew(screw.id);
    screen.resizeMiniscrew(screw.size.diameter, screw.size.length);
    EXPECT_EQ(undo.count(), 0) << "the same size registers nothing";

    // Now a screw is selected, so the change goes to it as an undo step, and the 2.0 × 10.0 set
    // above stays as the size for new screws.
    screen.resizeMiniscrew(1.4, 6.0);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Изменить размер минивинта"));
    EXPECT_EQ(screen.vm().miniscrews()[0].size, (OrthodonticMiniscrew::Size{1.4, 6.0}));
    EXPECT_EQ(screen.vm().miniscrewSize(), (OrthodonticMiniscrew::Size{2.0, 10.0})) << "new screws keep theirs";
    undo.undo();
    EXPECT_EQ(screen.vm().miniscrews()[0].size, screw.size);
}

TEST_F(MiniscrewScreen, TheReviewSheetHandsBackOnlyAnEditedScrew)
{
    DentalView& screen = openLoaded("A");
    const OrthodonticMiniscrew screw = screwAt({10, 10, 5});
    screen.vm().setMiniscrews({screw});
    screen.openMiniscrewReview(screw);
    auto* sheet = qobject_cast<MiniscrewReview*>(screen.miniscrewReviewSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->orientationWarning()->isHidden()) << "the test volume has no orientation";
    emit sheet->doneButton()->clicked();
    EXPECT_EQ(undo.count(), 0) << "\"Готово\" without an edit adds no undo step";
    // The review has to be over before the next one opens, and it may take the event loop to end
    // it.
    ASSERT_TRUE(waitUntil([&] { return !screen.vm().miniscrewReview(); }));

    screen.openMiniscrewReview(screw);
    // Fetched again, because the earlier pointer belongs to the review that was closed.
    sheet = qobject_cast<MiniscrewReview*>(screen.miniscrewReviewSheet());
    ASSERT_NE(sheet, nullptr);
    MiniscrewReviewPane* along = sheet->pane(planning::DentalPlane::sagittal);
    // Copies: each step hands the panes new inputs.
    const MiniscrewReviewPane::Inputs handlers = along->inputs();
    ASSERT_TRUE(handlers.onDragStart);
    // The handlers are called in the order of a real drag: start, move, end. This keeps the test
    // free of pixel positions and mouse events.
    handlers.onDragStart(planning::MiniscrewHandle::tip);
    handlers.onDrag(planning::MiniscrewHandle::tip, {0, 8, 0});
    handlers.onDragEnd();
    // Return goes where the keyboard focus is and means "Готово".
    QWidget* focus = sheet->focusWidget();
    // `focusWidget` names the child that holds the focus within the sheet even when the window is
    // not active, so the key press does not depend on the window system.
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Изменить траекторию минивинта"));
    EXPECT_NE(screen.vm().miniscrews()[0].direction, screw.direction);
    ASSERT_TRUE(waitUntil([&] { return !screen.vm().miniscrewReview(); }));
}

} // namespace
} // namespace quor::workspace::test
