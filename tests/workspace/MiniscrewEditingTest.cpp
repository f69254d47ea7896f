// SPDX-License-Identifier: LicenseRef-Quor
#include "WorkspaceModelFixture.h"
#include "WorkspaceTestVolume.h"

#include "workspace/actions/MiniscrewEditing.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace quor::workspace::test {
namespace {

using planning::OrthodonticMiniscrew;

/// A 100 x 80 x 60 mm volume on the model; the screen's side records crosshair moves and
/// implant-selection clears.
class ScrewFixture : public ModelFixture {
protected:
    // Messages are collected in a list instead of being shown, so a test can check both their text
    // and that there was just one.
    ScrewFixture()
    {
        model->setVolume(testVolume(100, 80, 60));
        context.showTransientMessage = [this](const QString& text) { messages << text; };
    }

    // Sends one click through the same entry point for placing and re-aiming; which of the two
    // happens depends on the pending entry and retarget id held by the model.
    void click(const core::Vec3& p)
    {
        MiniscrewEditing::handleClick(context, p,
                                      {[this](const core::Vec3& entry) { crosshairMoves.push_back(entry); },
                                       [this] { ++implantClears; }});
    }

    // Builds a screw pointing along +x with a fresh id and the default size. It is not added to
    // the model, so a test can also use it as a screw that is no longer there.
    OrthodonticMiniscrew screwAt(const core::Vec3& entry)
    {
        OrthodonticMiniscrew screw;
        screw.id = core::Uuid::random();
        screw.entryMM = entry;
        screw.direction = {1, 0, 0};
        return screw;
    }

    // The base class is constructed first, so `model` can already be dereferenced in this
    // initialiser; the message callback is filled in afterwards by the constructor's body.
    MarkupContext context{*model, planning::NerveCanal::Side::left, 1.5, 2.0, {}, {}};
    QStringList messages;
    std::vector<core::Vec3> crosshairMoves;
    int implantClears = 0;
};

TEST_F(ScrewFixture, TwoClicksPlaceAScrewAsOneUndoStepAndSelectIt)
{
    // The first click only stores the pending entry. It changes no plan data, so the undo stack
    // stays empty until the second click.
    click({10, 20, 30});
    EXPECT_EQ(model->miniscrewEntryMM(), core::Vec3(10, 20, 30));
    ASSERT_EQ(crosshairMoves.size(), 1u) << "the panes go through the entry";
    EXPECT_EQ(stack.count(), 0);

    click({10, 20, 40});
    ASSERT_EQ(model->miniscrews().size(), 1u);
    const OrthodonticMiniscrew& screw = model->miniscrews().front();
    EXPECT_EQ(screw.entryMM, core::Vec3(10, 20, 30));
    // The second click gives a direction, not a tip: (10, 20, 40) - (10, 20, 30) = (0, 0, 10),
    // stored at unit length as (0, 0, 1).
    EXPECT_EQ(screw.direction, core::Vec3(0, 0, 1));
    EXPECT_EQ(screw.size, model->miniscrewSize());
    EXPECT_EQ(model->selectedMiniscrewID(), screw.id);
    EXPECT_FALSE(model->miniscrewEntryMM().has_value()) << "the placement ended";
    EXPECT_EQ(implantClears, 1);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.text(0), QStringLiteral("Поставить минивинт"));

    // A single undo must take the whole placement back, since the two clicks made one step.
    stack.undo();
    EXPECT_TRUE(model->miniscrews().empty());
}

TEST_F(ScrewFixture, ARefusedClickExplainsAndKeepsThePendingEntry)
{
    // Every ordered comparison with NaN is false, so a bounds check that only looks for values too
    // small or too large would let this point through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        core::Vec3 point;
        const char* message;
    };
    // The first three points fail the volume check. The last is inside the volume but equals the
    // entry, so it gives no direction and gets the other message.
    for (const Case& c : {Case{"outside", {10, 20, 61}, "Выберите точку внутри объёма КЛКТ"},
                          Case{"just before the near face", {-0.001, 20, 30}, "Выберите точку внутри объёма КЛКТ"},
                          Case{"not a number", {nan, 20, 30}, "Выберите точку внутри объёма КЛКТ"},
                          Case{"on the entry", {10, 20, 30}, "Выберите точку на направлении к кончику"}}) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The entry is set again for each case, so no case depends on what the one before left
        // behind.
        model->setMiniscrewEntryMM(core::Vec3(10, 20, 30));
        click(c.point);
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(model->miniscrewEntryMM(), core::Vec3(10, 20, 30));
        EXPECT_TRUE(model->miniscrews().empty());
    }

    // Here the clicked direction is valid and the size is what makes the screw unacceptable; the
    // user sees the same text as for a click on the entry.
    messages.clear();
    model->setMiniscrewEntryMM(core::Vec3(10, 20, 30));
    model->setMiniscrewSize({1.6, 50.0}); // longer than any valid screw
    click({10, 20, 40});
    EXPECT_EQ(messages, QStringList{QStringLiteral("Выберите точку на направлении к кончику")});
    EXPECT_TRUE(model->miniscrews().empty());
}

TEST_F(ScrewFixture, AClickWhileReaimingTurnsThatScrewInPlace)
{
    // Two screws are needed to see that the list keeps its order: the second must change at index
    // 1 and the first must stay equal in every compared field.
    const OrthodonticMiniscrew first = screwAt({10, 10, 10});
    const OrthodonticMiniscrew second = screwAt({50, 40, 30});
    model->setMiniscrews({first, second});
    // Re-aiming is the pending state of a placement plus a retarget id: the entry is the screw's
    // own, and the next click supplies the new direction.
    model->setMiniscrewEntryMM(second.entryMM);
    model->setMiniscrewRetargetID(second.id);
    // (50, 50, 30) - (50, 40, 30) = (0, 10, 0), which becomes the direction (0, 1, 0).
    click({50, 50, 30});
    ASSERT_EQ(model->miniscrews().size(), 2u);
    EXPECT_EQ(model->miniscrews()[0], first);
    EXPECT_EQ(model->miniscrews()[1].id, second.id) << "re-aimed in place";
    EXPECT_EQ(model->miniscrews()[1].direction, core::Vec3(0, 1, 0));
    EXPECT_EQ(stack.text(0), QStringLiteral("Изменить направление минивинта"));
    EXPECT_FALSE(model->miniscrewRetargetID().has_value());
}

TEST_F(ScrewFixture, AClickOnTheFarFaceIsInsideTheVolume)
{
    // The upper bounds belong to the volume: exactly (100, 80, 60) is accepted.
    click({100, 80, 60});
    EXPECT_EQ(model->miniscrewEntryMM(), core::Vec3(100, 80, 60));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ScrewFixture, ReaimingAScrewDeletedMeanwhilePlacesANewOne)
{
    // This screw never enters the model, so the retarget id below names nothing. The click then
    // falls back to a new placement, with a new id and the model's current size.
    const OrthodonticMiniscrew gone = screwAt({50, 40, 30});
    model->setMiniscrewSize({2.0, 10.0});
    model->setMiniscrewEntryMM(gone.entryMM);
    model->setMiniscrewRetargetID(gone.id);
    // The click is only 3 mm from the entry, but the screw is 10 mm long, so the tip ends at y =
    // 40 + 10 = 50.
    click({50, 43, 30});
    ASSERT_EQ(model->miniscrews().size(), 1u);
    const OrthodonticMiniscrew& placed = model->miniscrews().front();
    EXPECT_NE(placed.id, gone.id);
    EXPECT_EQ(placed.size, (OrthodonticMiniscrew::Size{2.0, 10.0}));
    // The click fixes the direction only; the tip lies a screw length away.
    EXPECT_EQ(placed.tip(), core::Vec3(50, 50, 30));
    EXPECT_EQ(stack.text(0), QStringLiteral("Поставить минивинт"));
}

TEST_F(ScrewFixture, ClicksDoNothingWhileThePlanBelongsToAnotherGeometry)
{
    // With the mismatch flag set, a click that would otherwise be valid leaves no entry and gives
    // no message.
    model->setMiniscrewGeometryMismatch(true);
    click({10, 20, 30});
    EXPECT_FALSE(model->miniscrewEntryMM().has_value());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ScrewFixture, DragStepsMoveAndAimTheScrewAndStartOneDragUndo)
{
    model->setMiniscrews({screwAt({95, 40, 30})});
    const core::Uuid id = model->miniscrews().front().id;
    // Each coordinate is clamped by itself: x = 95 + 10 stops at 100, while y still gets its full
    // 5 and becomes 45.
    MiniscrewEditing::move(*model, id, {10, 5, 0});
    EXPECT_EQ(model->miniscrews().front().entryMM, core::Vec3(100, 45, 30)) << "clamped into the volume";
    // The first step saves the plan as it was before the drag, which is why the snapshot still
    // holds x = 95.
    ASSERT_TRUE(model->dragUndoSnapshot.has_value());
    EXPECT_EQ(model->dragUndoSnapshot->miniscrews.front().entryMM, core::Vec3(95, 40, 30));

    // The aim starts from the moved entry: (100, 55, 30) - (100, 45, 30) = (0, 10, 0). Later steps
    // must not replace the snapshot, or an undo would return to the middle of the drag.
    MiniscrewEditing::aim(*model, id, {100, 55, 30}, {0, 0, 1});
    EXPECT_LT((model->miniscrews().front().direction - core::Vec3(0, 1, 0)).length(), 1e-12);
    EXPECT_EQ(model->dragUndoSnapshot->miniscrews.front().entryMM, core::Vec3(95, 40, 30)) << "the first step's snapshot";

    const auto before = model->miniscrews();
    MiniscrewEditing::move(*model, core::Uuid::random(), {1, 0, 0});
    EXPECT_EQ(model->miniscrews(), before) << "an unknown screw changes nothing";
}

TEST_F(ScrewFixture, SelectingEndsAPendingPlacement)
{
    model->setMiniscrewEntryMM(core::Vec3(1, 2, 3));
    model->setMiniscrewRetargetID(core::Uuid::random());
    // The id belongs to no screw in the model; selecting stores it as it is and still clears both
    // the entry and the retarget id.
    const core::Uuid id = core::Uuid::random();
    MiniscrewEditing::select(*model, id);
    EXPECT_EQ(model->selectedMiniscrewID(), id);
    EXPECT_FALSE(model->miniscrewEntryMM().has_value());
    EXPECT_FALSE(model->miniscrewRetargetID().has_value());
}

} // namespace
} // namespace quor::workspace::test
