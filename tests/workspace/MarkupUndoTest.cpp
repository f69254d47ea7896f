// SPDX-License-Identifier: LicenseRef-Quor
#include "WorkspaceModelFixture.h"

#include "workspace/model/MarkupUndo.h"

#include <QSignalSpy>

namespace quor::workspace::test {
namespace {

// Checks that markup changes become undo steps that restore the model and its saved file together.
// A change is wrapped so that the states before and after it are kept as snapshots; a drag instead
// keeps its first state until it is registered, and a click is recorded with its time so that a
// double click can take it back. The tests follow the undo stack, the model and the stored file
// side by side. They also cover steps that outlive their model or its series, which must then do
// nothing.
class MarkupUndoFixture : public ModelFixture {
protected:
    void addRuler(double x)
    {
        undo.performUndoableMarkupChange(QStringLiteral("Линейка"), [&] {
            // The map is copied, changed and set back whole, so the model sees one complete
            // replacement inside the wrapped change.
            auto all = model->measurements();
            all[DentalPlane::axial].push_back(ruler(0, x));
            model->setMeasurements(all);
        });
    }
    std::size_t rulers() const
    {
        const auto all = model->measurements();
        const auto it = all.find(DentalPlane::axial);
        // A plane without an entry counts as zero, since the map may have no axial key before the
        // first ruler or after an undo.
        return it == all.end() ? 0 : it->second.size();
    }

    MarkupUndo undo{*model};
};

TEST_F(MarkupUndoFixture, UndoAndRedoSwapSnapshotsAndSaveEachTime)
{
    addRuler(1);
    addRuler(2);
    // The token identifies the newest change, which is how a later double click can tell whether
    // its click made a step.
    const MarkupUndoToken second = model->lastUndoStep;
    ASSERT_TRUE(second);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Линейка"));

    // Each row: the action, then rulers on screen and in the file.
    struct Row {
        const char* action;
        std::size_t expected;
    };
    // The sequence reaches both ends of the history and turns around, so each snapshot is used in
    // both directions.
    for (const Row row : {Row{"undo", 1}, Row{"undo", 0}, Row{"redo", 1}, Row{"redo", 2}, Row{"undo", 1}}) {
        if (std::string_view(row.action) == "undo")
            stack.undo();
        else
            stack.redo();
        EXPECT_EQ(rulers(), row.expected) << row.action;
        EXPECT_EQ(stored().dentalAxial.size(), row.expected) << row.action;
    }
    // Moving through the history makes no new change, so the token still names the second ruler.
    EXPECT_EQ(model->lastUndoStep, second);
}

TEST_F(MarkupUndoFixture, RestoreSignalsAndClearsSafetyMapsButKeepsTheMeasurementInProgress)
{
    addRuler(1);
    // These distances belong to the markup they were computed from, so they must not survive a
    // restore.
    model->setImplantClosestApproach({{core::Uuid::random(), planning::ImplantClosestApproach{}}});
    model->setInProgress(ruler(7, 8));
    // The signal is a fresh id for each restore, so a plain inequality shows that one took place.
    const core::Uuid before = model->markupRestoreSignal();
    stack.undo();
    EXPECT_NE(model->markupRestoreSignal(), before);
    EXPECT_TRUE(model->implantClosestApproach().empty());
    EXPECT_TRUE(model->inProgress());
}

TEST_F(MarkupUndoFixture, WithoutAStackChangesAreMadeAndTheStepStillMoves)
{
    model->setUndoStack(nullptr);
    addRuler(1);
    // The token moves even with no stack, so code that compares it before and after still notices
    // the change.
    EXPECT_TRUE(model->lastUndoStep);
    EXPECT_EQ(rulers(), 1u);
    EXPECT_EQ(stack.count(), 0);
}

TEST_F(MarkupUndoFixture, DeleteAllMarkupIsOneStepAndDoesNothingOnEmptyMarkup)
{
    // This set alone does not count as markup, so there is nothing to delete and no step is made.
    model->modelTurnedImplants.insert(core::Uuid::random());
    undo.deleteAllMarkup();
    EXPECT_EQ(stack.count(), 0);
    EXPECT_FALSE(model->lastUndoStep);

    addRuler(1);
    // Together with the ruler there is now one item of each kind, so the deletion and its undo
    // have to cover them all.
    model->setImplants({implantAt(1)});
    model->setNerveCanals({planning::NerveCanal{}});
    model->setMiniscrews({planning::OrthodonticMiniscrew{}});
    undo.deleteAllMarkup();
    EXPECT_TRUE(model->markupSnapshot().isEmpty());
    EXPECT_EQ(stack.undoText(), QStringLiteral("Удалить всю разметку MPR"));
    stack.undo();
    EXPECT_EQ(rulers(), 1u);
    EXPECT_EQ(model->implants().size(), 1u);
    EXPECT_EQ(stored().nerveCanals.size(), 1u);
    EXPECT_EQ(stack.redoText(), QStringLiteral("Удалить всю разметку MPR"));
    stack.redo();
    EXPECT_TRUE(model->markupSnapshot().isEmpty());
    EXPECT_TRUE(stored().implants.empty());
}

TEST_F(MarkupUndoFixture, AJawTurnSurvivesUndoingAnEarlierEdit)
{
    model->setImplants({implantAt(1)});
    addRuler(1);
    // The turn happens after the ruler's snapshot was taken. That snapshot still holds the implant
    // unturned, so the undo has to carry the turn over when it restores.
    model->turnImplantsByJawModel({model->implants()[0].id}, [](const auto&) { return true; });
    stack.undo();
    EXPECT_EQ(rulers(), 0u);
    EXPECT_EQ(model->implants()[0].axisDirection, (core::Vec3{0, 0, -1}));
}

TEST_F(MarkupUndoFixture, ADragMakesExactlyOneStepAndANewPressStartsClean)
{
    model->setImplants({implantAt(1)});
    undo.beginDragUndo();
    for (double x = 2; x <= 5; x += 1) {
        // Calling this again during the drag keeps the first snapshot. If each call replaced it,
        // the undo below would return to x = 4 and not to 1.
        undo.beginDragUndo();
        model->setImplants({implantAt(x)});
    }
    EXPECT_TRUE(undo.registerDragUndo(QStringLiteral("Изменить имплант")));
    // The first call used up the snapshot, so a repeated end of the drag adds no step.
    EXPECT_FALSE(undo.registerDragUndo(QStringLiteral("Изменить имплант")));
    EXPECT_EQ(stack.count(), 1);
    stack.undo();
    EXPECT_EQ(model->implants()[0].centerMM.x, 1.0);

    // A press whose drag never ended must not leak its snapshot into the next gesture.
    undo.beginDragUndo();
    undo.clearDragUndo();
    model->setImplants({implantAt(9)});
    undo.beginDragUndo();
    model->setImplants({implantAt(10)});
    undo.registerDragUndo(QStringLiteral("Изменить имплант"));
    stack.undo();
    // The pending snapshot from x = 1 was cleared, so this undo returns to 9, where the new drag
    // began.
    EXPECT_EQ(model->implants()[0].centerMM.x, 9.0);
}

TEST_F(MarkupUndoFixture, DoubleClickTakesBackTheClicksStepFromScreenFileAndHistory)
{
    addRuler(1);
    undo.recordClick([&] { addRuler(2); }, 100.0);
    EXPECT_EQ(stack.count(), 2);
    // The second click comes 0.3 after the first, inside the 0.5 interval.
    EXPECT_TRUE(undo.undoLastClick(100.3, 0.5));
    EXPECT_EQ(rulers(), 1u);
    EXPECT_EQ(stored().dentalAxial.size(), 1u);
    // The click's step is taken off the stack, not merely undone, so it cannot be redone.
    EXPECT_EQ(stack.count(), 1);
    EXPECT_FALSE(model->lastUndoStep);
    // The earlier step is untouched and still undoes.
    stack.undo();
    EXPECT_EQ(rulers(), 0u);
    // The record was used by the first double click, so there is no click left to take back,
    // whatever the time.
    EXPECT_FALSE(undo.undoLastClick(100.4, 0.5));
}

TEST_F(MarkupUndoFixture, ALateDoubleClickLeavesTheClickAndConsumesTheRecord)
{
    undo.recordClick([&] { addRuler(2); }, 100.0);
    // A gap of 1.0 exceeds the interval, so the ruler stays. The record is consumed even so, and a
    // further click cannot match it.
    EXPECT_FALSE(undo.undoLastClick(101.0, 0.5));
    EXPECT_EQ(rulers(), 1u);
    EXPECT_FALSE(model->lastClick);
    EXPECT_EQ(stack.count(), 1);
}

TEST_F(MarkupUndoFixture, DoubleClickAfterAFirstPointRestoresOnlyTheMeasurementInProgress)
{
    addRuler(1);
    const std::vector<core::Uuid> ids = {core::Uuid::random()};
    model->createdMeasurementIDs = ids;
    // This click only starts a measurement and makes no undo step, so the started state and the id
    // list have to be put back directly.
    undo.recordClick(
        [&] {
            planning::Measurement started;
            started.points = {{3, 3}};
            model->setInProgress(started);
            model->setInProgressPlane(DentalPlane::coronal);
            model->createdMeasurementIDs.push_back(core::Uuid::random());
        },
        10.0);
    QSignalSpy restores(model.get(), &DentalViewModel::markupRestoreSignalChanged);
    EXPECT_TRUE(undo.undoLastClick(10.2, 0.5));
    EXPECT_FALSE(model->inProgress());
    EXPECT_FALSE(model->inProgressPlane());
    EXPECT_EQ(model->createdMeasurementIDs, ids);
    // The filed markup did not change, so listeners are not told of a restore.
    EXPECT_EQ(restores.count(), 0);
    EXPECT_EQ(stack.count(), 1);
}

TEST_F(MarkupUndoFixture, StepsOutliveTheirModelAndThenDoNothing)
{
    addRuler(1);
    const std::string before = quor::test::TempDir::read(folder / "measurements/S1.json");
    // The stack outlives the model, so its steps must notice that their model is gone before
    // touching it or the file.
    model.reset();
    stack.undo();
    stack.redo();
    EXPECT_EQ(quor::test::TempDir::read(folder / "measurements/S1.json"), before);
}

TEST_F(MarkupUndoFixture, StepsOfAnotherSeriesDoNothingOnThisOne)
{
    addRuler(1);
    bindSeries("S2");
    model->setMeasurements({});
    stack.undo();
    EXPECT_EQ(rulers(), 0u);
    // Running the step would have saved the model under the series now open, so the missing file
    // shows that it was skipped.
    EXPECT_FALSE(std::filesystem::exists(folder / "measurements/S2.json"));
}

} // namespace
} // namespace quor::workspace::test
